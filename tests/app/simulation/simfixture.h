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
#include "toolpaths/ToolpathDocument.h"
#include "toolpaths/ToolpathManager.h"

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

// A design document whose toolpaths only calculate when a test asks; the stock is width ×
// height × thickness with its top at Z 0.
struct CadDoc
{
    explicit CadDoc(double width = 100, double height = 100, double thickness = 10)
    {
        doc->toolpathManager().setSuspended();
        JobSetup job;
        job.width = width;
        job.height = height;
        job.thickness = thickness;
        job.retract = 5;
        doc->setJobSetup(job, 0);
    }

    AppFolder folder;
    std::unique_ptr<CADDoc> doc{new CADDoc(folder.app())};
};

// A light stand-in for the many cases that only need a stock, a retract height and named
// toolpaths (a design document builds its relief model, which takes seconds).
class StockDocument : public ToolpathDocument
{
public:
    GeometryPtr findElementGeometry(const QString&) const override { return nullptr; }
    QVector<GeometryPtr> elementGeometriesOnLayer(const QString&) const override { return {}; }
    double retractHeight() const override { return 5.0; }
    double previewTolerance() const override { return 0.025; }
    void notifyToolpathChanged() override {}
    ToolpathManager* toolpathManagerPtr() const override { return &manager; }

    vx::Bounds stock;
    // Declared last: it goes first, while the document it calls is still whole.
    mutable ToolpathManager manager{this};
};

struct Doc
{
    explicit Doc(double width = 100, double height = 100, double thickness = 10)
    {
        doc->stock.Include(Point(0, 0, -thickness));
        doc->stock.Include(Point(width, height, 0));
        doc->manager.setSuspended();
    }
    // Named toolpaths for the volume report; they need no calculation.
    void addToolpaths(int count)
    {
        for (int i = 0; i < count; ++i)
            doc->manager.addPocketToolpath(QString("{t%1}").arg(i), nullptr);
    }

    AppFolder folder;
    std::unique_ptr<StockDocument> doc{new StockDocument};
};

inline vx::Bounds stockOf(ToolpathDocument* d)
{
    if (auto* cad = dynamic_cast<CADDoc*>(d))
        return cad->stockBox();
    if (auto* light = dynamic_cast<StockDocument*>(d))
        return light->stock;
    return vx::Bounds();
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
