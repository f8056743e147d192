// One drag event of the node editor: every overlay puts its drag-start path back, moves its selected
// node and hands the element the new outline (tabs carried along), and the document's change batch
// runs. Paths of 100, 1000 and 5000 cubic nodes under 1 and 10 overlays. The baseline is one
// PathGeometry::create of the same path, the least a live drag step can cost.
#include "commands/edit/nodes/CurveEdit.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"

#include "cad2d/PathGeometry.h"

#include "support/document_app.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A closed wavy ring of n smooth cubic nodes.
path Ring(int n, double cx)
{
    path p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 50.0 + 2.0 * std::sin(7.0 * a);
        if (i == 0)
            p.moveTo(cx + r, 0.0);
        else
            p.straightCubicTo(cx + r * std::cos(a), r * std::sin(a));
    }
    p.close();
    p.makeCubicNodesSymmetric();
    return p;
}

void NodeDrag(benchmark::State& state)
{
    EnsureDocumentApp("quarvel_bench_node_drag");
    const int nodes = static_cast<int>(state.range(0));
    const int overlays = static_cast<int>(state.range(1));
    auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    doc->toolpathManager().setSuspended();
    std::vector<std::unique_ptr<CurveEdit>> edits;
    for (int k = 0; k < overlays; ++k) {
        auto element = createPathElement(Ring(nodes, 120.0 * k));
        doc->addElement(element);
        edits.push_back(std::make_unique<CurveEdit>(doc.get(), element));
        edits.back()->setPixelSize(0.1);
        edits.back()->toggleNodeAt(element->geometry()->firstPath().node(nodes / 2).point.x,
                                   element->geometry()->firstPath().node(nodes / 2).point.y);
        edits.back()->beginDrag();
    }
    doc->onChangeTimer();
    double travel = 0.0;
    for (auto _ : state) {
        travel += 0.1;
        for (auto& edit : edits)
            edit->moveSelected(travel, -travel);
        doc->onChangeTimer();
    }
    state.SetItemsProcessed(state.iterations() * overlays);
}

void PathCreate(benchmark::State& state)
{
    const path p = Ring(static_cast<int>(state.range(0)), 0.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(PathGeometry::create(p, {}));
}

} // namespace

BENCHMARK(NodeDrag)->ArgsProduct({{100, 1000, 5000}, {1, 10}})->Unit(benchmark::kMillisecond);
BENCHMARK(PathCreate)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
