// One drag event of the Move command over N selected elements: every element takes its geometry
// from the start of the drag translated by the pointer's travel, the document's change batch runs
// (the scene's items and the toolpath inputs hear of it), and the frame's rectangle is measured
// again as the reload after the batch does. The baseline is one setGeometry pass over the same
// elements with the same translated geometries, outside any document.
#include "commands/edit/transform/TransformCommand.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"

#include "cad2d/ElementGeometry.h"

#include "support/document_app.h"

#include <benchmark/benchmark.h>

#include <QPolygonF>

#include <cmath>
#include <memory>

namespace {

// Circles and twelve-sided outlines, alternately, on a grid.
CADDoc::ElementList MakeElements(int n)
{
    CADDoc::ElementList elements;
    elements.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double x = (i % 300) * 4.0, y = (i / 300) * 4.0;
        if (i % 2 == 0) {
            elements.append(createCircleElement(x, y, 1.5));
        } else {
            QPolygonF outline;
            for (int k = 0; k <= 12; ++k)
                outline << QPointF(x + 1.5 * std::cos(k * M_PI / 6), y + 1.5 * std::sin(k * M_PI / 6));
            elements.append(createPolygonElement(outline));
        }
    }
    return elements;
}

TransformGeometryList Originals(const CADDoc::ElementList& elements)
{
    TransformGeometryList originals;
    for (const auto& e : elements)
        originals.push_back(e->geometry());
    return originals;
}

// With batch false the document's change batch is left out (it runs outside the timing), which
// splits an event's time between the command's own step and the document's reaction.
void MoveDragEvent(benchmark::State& state, bool batch)
{
    EnsureDocumentApp("quarvel_bench_move_drag");
    auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    doc->toolpathManager().setSuspended();
    doc->addElements(MakeElements(static_cast<int>(state.range(0))));
    doc->selectAll();
    doc->onChangeTimer();
    const CADDoc::ElementList selection = doc->selectedElements();
    const TransformGeometryList originals = Originals(selection);
    double travel = 0.0;
    for (auto _ : state) {
        travel += 0.1;
        const double dx = travel, dy = -travel;
        setGeometriesFrom(selection, originals,
                          [dx, dy](const ElementGeometryPtr& g) { return g->translated(dx, dy); });
        if (batch) {
            doc->onChangeTimer();
        } else {
            state.PauseTiming();
            doc->onChangeTimer();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(boundingRectOf(selection));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MoveDragEvent(benchmark::State& state)
{
    MoveDragEvent(state, true);
}

void BM_MoveDragEventWithoutBatch(benchmark::State& state)
{
    MoveDragEvent(state, false);
}

void BM_BaselineSetGeometryPass(benchmark::State& state)
{
    EnsureDocumentApp("quarvel_bench_move_drag");
    const CADDoc::ElementList elements = MakeElements(static_cast<int>(state.range(0)));
    const TransformGeometryList originals = Originals(elements);
    double travel = 0.0;
    for (auto _ : state) {
        travel += 0.1;
        for (int i = 0; i < elements.size(); ++i)
            elements[i]->setGeometry(originals[static_cast<std::size_t>(i)]->translated(travel, -travel));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_MoveDragEvent)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveDragEventWithoutBatch)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSetGeometryPass)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
