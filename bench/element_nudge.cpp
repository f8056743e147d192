// Nudging N selected elements as the arrow keys do: the "Change Geometry" step is made and pushed,
// then the document's change batch runs. The baseline makes the same translated geometries and
// hands them to the same elements with setGeometry, outside any document; the second and third
// keep the old shapes as an undo step must, the third with a canvas item following each element.
#include "actions/ElementActions.h"
#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/kinds/DrillingToolpath.h"

#include "support/document_app.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

CADDoc::ElementList MakeElements(int n)
{
    CADDoc::ElementList elements;
    elements.reserve(n);
    for (int i = 0; i < n; ++i)
        elements.append(createCircleElement((i % 300) * 4.0, (i / 300) * 4.0, 1.5));
    return elements;
}

// The undo stack keeps every step's geometries; it is emptied now and then outside the timing so
// that long runs do not measure memory growth.
constexpr int kStepsKept = 32;

// With toolpaths set, one toolpath cuts every nudged element, so each batch has to mark all of
// its inputs stale; the manager stays suspended so nothing is calculated.
void NudgeSelected(benchmark::State& state, bool withToolpath)
{
    EnsureDocumentApp("quarvel_bench_nudge");
    auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    doc->toolpathManager().setSuspended();
    doc->addElements(MakeElements(static_cast<int>(state.range(0))));
    doc->selectAll();
    if (withToolpath)
        doc->toolpathManager().addToolpath(DrillingToolpath::create(doc.get(), "{bench}"), nullptr);
    doc->onChangeTimer();
    int kept = 0;
    for (auto _ : state) {
        doc->pushUndo(DocActions::nudgeSelected(doc.get(), QPointF(0.1, 0)));
        doc->onChangeTimer();
        if (++kept == kStepsKept) {
            state.PauseTiming();
            doc->clearUndo();
            kept = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NudgeSelectedPushAndBatch(benchmark::State& state)
{
    NudgeSelected(state, false);
}

void BM_NudgeToolpathInputsPushAndBatch(benchmark::State& state)
{
    NudgeSelected(state, true);
}

void BM_BaselineSetGeometry(benchmark::State& state)
{
    EnsureDocumentApp("quarvel_bench_nudge");
    const CADDoc::ElementList elements = MakeElements(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& e : elements)
            e->setGeometry(e->geometry()->translated(0.1, 0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline's calls with the old shapes kept, as an undo step keeps them, and let go every
// kStepsKept steps outside the timing as the nudge's steps are: what keeping them costs the heap,
// without a document, an undo step or a canvas. With items, a canvas item per element follows
// each new shape, told directly as the document tells it: what any undoable nudge pays under a
// canvas of one item per element, before the document, the undo step or the batch add anything.
void SetGeometryKeepingOld(benchmark::State& state, bool withItems)
{
    EnsureDocumentApp("quarvel_bench_nudge");
    const CADDoc::ElementList elements = MakeElements(static_cast<int>(state.range(0)));
    DocScene scene(0.0, 0.0, 1200.0, 1200.0);
    std::vector<ElementItem*> items;
    if (withItems)
        for (const auto& e : elements)
            items.push_back(scene.addElementItem(nullptr, e, false));
    std::vector<std::vector<ElementGeometryPtr>> kept;
    for (auto _ : state) {
        std::vector<ElementGeometryPtr> old;
        old.reserve(size_t(elements.size()));
        for (int i = 0; i < elements.size(); ++i) {
            const auto& e = elements[i];
            old.push_back(e->geometry());
            e->setGeometry(old.back()->translated(0.1, 0));
            if (withItems)
                items[size_t(i)]->onGeometryChanged(e->geometryRef(), QString());
        }
        kept.push_back(std::move(old));
        if (kept.size() == size_t(kStepsKept)) {
            state.PauseTiming();
            kept.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BaselineSetGeometryKeepingOld(benchmark::State& state)
{
    SetGeometryKeepingOld(state, false);
}

void BM_BaselineSetGeometryKeepingOldWithItems(benchmark::State& state)
{
    SetGeometryKeepingOld(state, true);
}

} // namespace

BENCHMARK(BM_NudgeSelectedPushAndBatch)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NudgeToolpathInputsPushAndBatch)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSetGeometry)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSetGeometryKeepingOld)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSetGeometryKeepingOldWithItems)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
