#pragma once
// The simulation manager fed with a reference job of simulation_jobs.h, as the document would feed
// it: a document that only has a retract height, the job's cutters as tools, and the move writer.
#include "machining/Tool.h"
#include "simulation/SimulationManager.h"
#include "toolpaths/ToolpathDocument.h"

#include "simulation_jobs.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sim {
namespace {

// The manager only asks the document for its retract height.
class BenchDocument : public ToolpathDocument
{
public:
    GeometryPtr findElementGeometry(const QString&) const override { return nullptr; }
    QVector<GeometryPtr> elementGeometriesOnLayer(const QString&) const override { return {}; }
    double retractHeight() const override { return 5.0; }
    double previewTolerance() const override { return 0.025; }
    void notifyToolpathChanged() override {}
};

inline std::shared_ptr<const CTool> ToolFor(const CutterShape& s)
{
    if (s.kindCode() == 2)
        return CTool::MakeBallMM(1, 2, 2 * s.radius, s.fluteLength, 2 * s.radius, 50);
    auto tool = CTool::MakeFlatMM(1, 2, 2 * s.radius, s.fluteLength, 2 * s.coneTopRadius, 50);
    tool->SetTaperAngle(s.taperAngle);
    return tool;
}

// Plays a job (its first LIMIT moves) as the document writer plays toolpaths: one section per
// change of cutter, a rapid wherever a move does not start where the last one ended.
inline SimulationHooks JobHooks(const Job& job, std::size_t limit = SIZE_MAX)
{
    SimulationHooks hooks;
    hooks.writeMoves = [&job, limit](ToolpathDocument*, bool, COutput* sink, std::shared_ptr<vx::progress>) {
        int shape = -1;
        Point at(-1e9, -1e9, -1e9);
        for (std::size_t i = 0; i < job.moves.size() && i < limit; ++i) {
            const Move& m = job.moves[i];
            if (m.shape != shape) {
                shape = m.shape;
                sink->SetToolpathIndex(shape);
                sink->SetTool(ToolFor(job.shapes[static_cast<std::size_t>(shape)]));
            }
            if (!(m.from == at))
                sink->Rapid(m.from);
            sink->Linear(m.to);
            at = m.to;
        }
        return true;
    };
    hooks.stockBox = [](ToolpathDocument*) {
        vx::Bounds box;
        box.Include(Point(0, 0, 0));
        box.Include(Point(kStockSide, kStockSide, kTop));
        return box;
    };
    hooks.highResolution = [] { return false; };
    return hooks;
}

} // namespace
} // namespace sim
