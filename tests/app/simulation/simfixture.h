#pragma once
// A design document on a fresh settings folder, and move writers for the simulation manager:
// one that plays a known list of moves, one that plays the document's calculated toolpaths as the
// document writer does.

#include "base/threads/progress.h"
#include "document/CADDoc.h"
#include "machining/Tool.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationManager.h"
#include "toolpaths/IToolpath.h"

#include "testsupport.h"

#include <memory>
#include <vector>

namespace simtest {

struct AppFolder
{
    AppFolder()
    {
        qputenv("QUARVEL_DATA_DIR", QByteArray::fromStdString(dir.path()));
        QuarvelApp::resetInstance();
    }
    ~AppFolder() { QuarvelApp::resetInstance(); }
    QuarvelApp* app() const { return QuarvelApp::instance(); }

    tsupport::TempDir dir;
};

// A document whose toolpaths only calculate when a test asks; the stock is width × height ×
// thickness with its top at Z 0.
struct Doc
{
    explicit Doc(double width = 100, double height = 100, double thickness = 10)
    {
        doc->toolpathManager().setSuspended();
        JobSetup job;
        job.width = width;
        job.height = height;
        job.thickness = thickness;
        job.retract = 5;
        doc->setJobSetup(job, 0);
    }
    // Named toolpaths for the volume report; they need no calculation.
    void addToolpaths(int count)
    {
        for (int i = 0; i < count; ++i)
            doc->toolpathManager().addPocketToolpath(QString("{t%1}").arg(i), nullptr);
    }

    AppFolder folder;
    std::unique_ptr<CADDoc> doc{new CADDoc(folder.app())};
};

inline vx::Bounds stockOf(ToolpathDocument* d)
{
    auto* cad = dynamic_cast<CADDoc*>(d);
    return cad ? cad->stockBox() : vx::Bounds();
}

struct Move
{
    Point p;
    bool feed = true;
};

// The moves of one toolpath, cut with one tool.
struct Run
{
    int index = 0;
    std::shared_ptr<const CTool> tool;
    std::vector<Move> moves;
};

inline std::shared_ptr<const CTool> flat(double diameter)
{
    return CTool::MakeFlatMM(1, 2, diameter, 20, diameter, 50);
}

inline std::shared_ptr<const CTool> ball(double diameter)
{
    return CTool::MakeBallMM(2, 2, diameter, 20, diameter, 50);
}

inline sim::SimulationHooks scripted(std::vector<Run> runs, bool highResolution = false, bool ok = true)
{
    sim::SimulationHooks hooks;
    hooks.writeMoves = [runs, ok](ToolpathDocument*, bool, COutput* sink, std::shared_ptr<vx::progress>) {
        for (const Run& r : runs) {
            sink->SetToolpathIndex(r.index);
            sink->SetTool(r.tool);
            sink->SetFeedrate(500);
            for (const Move& m : r.moves)
                m.feed ? sink->Linear(m.p) : sink->Rapid(m.p);
        }
        return ok;
    };
    hooks.stockBox = stockOf;
    hooks.highResolution = [highResolution] { return highResolution; };
    return hooks;
}

// Every enabled toolpath of the document into the sink in flat order, then a retract, as the
// document writer plays them.
inline bool playToolpaths(ToolpathDocument* doc, bool, COutput* sink, std::shared_ptr<vx::progress> progress)
{
    const auto all = doc->toolpathManagerPtr()->allToolpaths();
    for (int k = 0; k < all.size(); ++k) {
        sink->SetToolpathIndex(k);
        sink->Comment("Toolpath: " + all[k]->name().toStdString());
        if (all[k]->isEnabled() &&
            !all[k]->output(Point(0, 0, 0), sink, progress, false, doc->retractHeight()))
            return false;
    }
    sink->Retract();
    return !(progress && progress->IsKilled());
}

inline sim::SimulationHooks documentHooks(bool highResolution)
{
    sim::SimulationHooks hooks;
    hooks.writeMoves = playToolpaths;
    hooks.stockBox = stockOf;
    hooks.highResolution = [highResolution] { return highResolution; };
    return hooks;
}

} // namespace simtest
