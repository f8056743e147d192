// Inserting a saved design of 10k elements (in groups of 4 on three layers) with 30 toolpaths of
// 1k element identifiers each: the step made and applied, and the step made, applied, undone and
// redone. The baseline puts the same objects into the document without renewing anything:
// addElements and addGroup alone. Few iterations: taking a large design out again costs seconds
// (the scene looks each removed element up among all its items).
//
// Every case first does its work once untimed. Without that, whichever case ran first in the
// process paid for growing the heap (page faults were 14 % of the first case's profile) and the
// ratio depended on the order: on one day's build the insert was 6.2x the baseline in the
// program's own order, 2.7x with each case alone in a fresh process and 3.1x interleaved at random.
// The insert also renews its toolpaths' element lists in place, so before each insert they are
// given back the design's identifiers: otherwise every later run met the last run's identifiers,
// which no map holds, and drew 10k new ones that no real insert draws. The same build measured
// both ways (Release, one core, under load): 3.5-4.7x before these two changes, 2.4-2.9x after in
// the program's order and 2.4-2.5x interleaved at random, so the order no longer decides it.
// Making the step alone no longer times freeing the last step, which the insert does not do either.
#include "actions/InsertDocument.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"

#include "mark_toolpath.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEvent>

#include <memory>

namespace {

constexpr int kElements = 10000;
constexpr int kToolpaths = 30;
constexpr int kIdsPerToolpath = 1000;

QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_insert_document";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUARVEL_DATA_DIR", QDir::temp().filePath("quarvel_bench_insert").toUtf8());
        return new QApplication(argc, argv);
    }();
    return app;
}

struct Design
{
    std::vector<Layer> layers;
    QVector<std::shared_ptr<DocElementEx>> elements;
    QVector<ToolpathGroup::Ptr> groups;
    // Each toolpath's element identifiers as the design has them, in the groups' order.
    std::vector<QStringList> toolpathIds;

    // The insert renews the toolpaths' lists in place; this puts the design's back.
    void restoreToolpathIds() const
    {
        std::size_t next = 0;
        for (const ToolpathGroup::Ptr& g : groups)
            for (const IToolpath::Ptr& t : g->at())
                t->setElementIds(toolpathIds[next++]);
    }
};

Design MakeDesign(CADDoc* doc)
{
    Design d;
    Layer def{QString()};
    def.name = "DEFAULT";
    d.layers = {def, Layer(), Layer()};
    QString group;
    for (int i = 0; i < kElements; ++i) {
        if (i % 4 == 0)
            group = DocElementEx::newId();
        auto e = createCircleElement((i % 100) * 4.0, (i / 100) * 4.0, 1.5);
        e->setGroups({group});
        e->setLayer(d.layers[static_cast<std::size_t>(i % 3)]);
        d.elements.append(e);
    }
    for (int g = 0; g < 3; ++g) {
        auto tg = ToolpathGroup::create(doc);
        for (int t = 0; t < kToolpaths / 3; ++t) {
            auto path = fixture::MarkToolpath::create(doc);
            QStringList ids;
            const int first = ((g * kToolpaths / 3 + t) * 331) % kElements;
            for (int k = 0; k < kIdsPerToolpath; ++k)
                ids.append(d.elements[(first + k) % kElements]->id());
            path->setElementIds(ids);
            d.toolpathIds.push_back(ids);
            tg->addToolpath(path);
        }
        d.groups.append(tg);
    }
    return d;
}

std::unique_ptr<CADDoc> MakeDocument()
{
    App();
    auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    doc->toolpathManager().setSuspended();
    return doc;
}

// Once untimed, then timed per iteration; the tidying after each is untimed.
template <typename Work, typename Tidy> void Measure(benchmark::State& state, Work work, Tidy tidy)
{
    work();
    tidy();
    for (auto _ : state) {
        work();
        state.PauseTiming();
        tidy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

// The scene deletes removed items later; without an event loop they would pile up.
void SettleRemoval(CADDoc* doc)
{
    doc->onChangeTimer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Run(benchmark::State& state, bool undoRedo)
{
    auto doc = MakeDocument();
    const Design design = MakeDesign(doc.get());
    auto work = [&] {
        doc->pushUndo(
            DocActions::addToDocument(doc.get(), design.layers, QString(), design.elements, design.groups));
        if (undoRedo) {
            doc->undo();
            doc->redo();
        }
    };
    auto tidy = [&] {
        doc->undo();
        doc->clearUndo();
        SettleRemoval(doc.get());
        design.restoreToolpathIds();
    };
    Measure(state, work, tidy);
}

void BM_Insert(benchmark::State& state)
{
    Run(state, false);
}

void BM_InsertUndoRedo(benchmark::State& state)
{
    Run(state, true);
}

// Only making the step: the renewal of every identifier.
void BM_MakeStep(benchmark::State& state)
{
    auto doc = MakeDocument();
    const Design design = MakeDesign(doc.get());
    UndoActionPtr step;
    auto work = [&] {
        step = DocActions::addToDocument(doc.get(), design.layers, QString(), design.elements, design.groups);
    };
    auto tidy = [&] {
        step.reset();
        design.restoreToolpathIds();
    };
    Measure(state, work, tidy);
}

void BM_BaselineAddElementsAndGroups(benchmark::State& state)
{
    auto doc = MakeDocument();
    const Design design = MakeDesign(doc.get());
    auto work = [&] {
        doc->setLayers(design.layers);
        doc->addElements(design.elements);
        for (const ToolpathGroup::Ptr& g : design.groups)
            doc->toolpathManager().addGroup(g);
    };
    auto tidy = [&] {
        for (const ToolpathGroup::Ptr& g : design.groups)
            doc->toolpathManager().removeGroup(g);
        doc->removeElement(design.elements);
        SettleRemoval(doc.get());
    };
    Measure(state, work, tidy);
}

// The same, but with fresh copies of the elements each time, made outside the timing, as the
// insert's own copies are: new objects have no signal tables or warm memory yet. The toolpath
// groups are the design's, as in the insert.
void BM_BaselineFreshCopies(benchmark::State& state)
{
    auto doc = MakeDocument();
    const Design design = MakeDesign(doc.get());
    QVector<std::shared_ptr<DocElementEx>> copies;
    auto copy = [&] {
        copies.reserve(design.elements.size());
        for (const auto& e : design.elements)
            copies.append(e->cloneWithId(e->id()));
    };
    auto work = [&] {
        doc->setLayers(design.layers);
        doc->addElements(copies);
        for (const ToolpathGroup::Ptr& g : design.groups)
            doc->toolpathManager().addGroup(g);
    };
    auto tidy = [&] {
        for (const ToolpathGroup::Ptr& g : design.groups)
            doc->toolpathManager().removeGroup(g);
        doc->removeElement(copies);
        copies.clear();
        SettleRemoval(doc.get());
        copy();
    };
    copy();
    Measure(state, work, tidy);
}

} // namespace

BENCHMARK(BM_Insert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertUndoRedo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MakeStep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselineAddElementsAndGroups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselineFreshCopies)->Unit(benchmark::kMillisecond)->Iterations(3);
