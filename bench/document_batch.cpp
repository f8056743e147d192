// The design document's change batch and selection at 2k, 20k and 100k elements in groups of 3:
// every element gets a new geometry, then the batch hands the changes to the toolpath manager and
// the views; and selecting everything, groups included. The baseline does the least the batch can
// do: the same pointers into a QSet and one manager call per element.
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"

#include "cad2d/LineGeometry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QSet>

#include <memory>

namespace {

QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_document_batch";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUARVEL_DATA_DIR", QDir::temp().filePath("quarvel_bench_document").toUtf8());
        return new QApplication(argc, argv);
    }();
    return app;
}

std::unique_ptr<CADDoc> MakeDocument(int n)
{
    App();
    auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    doc->toolpathManager().setSuspended();
    CADDoc::ElementList elements;
    elements.reserve(n);
    QString group;
    for (int i = 0; i < n; ++i) {
        if (i % 3 == 0)
            group = DocElementEx::newId();
        auto e = createCircleElement((i % 300) * 4.0, (i / 300) * 4.0, 1.5);
        e->setGroups({group});
        elements.append(e);
    }
    doc->addElements(elements);
    doc->onChangeTimer();
    return doc;
}

void BM_ReplaceGeometryAndBatch(benchmark::State& state)
{
    auto doc = MakeDocument(static_cast<int>(state.range(0)));
    const CADDoc::ElementList elements = doc->elements();
    const ElementGeometryPtr shapes[2] = {LineGeometry::create(0, 0, 1, 1), LineGeometry::create(0, 0, 2, 1)};
    int turn = 0;
    for (auto _ : state) {
        turn ^= 1;
        for (const auto& e : elements)
            e->setGeometry(shapes[turn]);
        doc->onChangeTimer();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BaselineSetAndManagerCalls(benchmark::State& state)
{
    auto doc = MakeDocument(static_cast<int>(state.range(0)));
    const CADDoc::ElementList elements = doc->elements();
    for (auto _ : state) {
        QSet<DocElementEx*> changed;
        for (const auto& e : elements)
            changed.insert(e.get());
        for (DocElementEx* e : changed)
            benchmark::DoNotOptimize(doc->toolpathManager().elementsChanged(e->id()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SelectAll(benchmark::State& state)
{
    auto doc = MakeDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        doc->selectAll();
        state.PauseTiming();
        doc->clearSelection();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ReplaceGeometryAndBatch)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSetAndManagerCalls)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
