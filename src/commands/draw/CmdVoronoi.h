#pragma once
// "voronoi": the medial-axis lines of the closed vectors of the selection. The outlines are united
// even-odd into regions (an outer boundary with its holes); the centre lines of each region become
// new vectors, selected, as one "Add Elements" entry, and a box reports counts, timings and the
// spread of the line lengths.

#include "commands/base/CadCommandEx.h"

#include "geom/polyline/Polyline2d.h"

#include <vector>

// One region: an outer boundary and the holes in it, closed polylines in millimetres.
struct VoronoiTask
{
    CPolyline2d outer;
    std::vector<CPolyline2d> holes;
};

class CmdVoronoi final : public CadCommandEx
{
    Q_OBJECT

public:
    CmdVoronoi();
    ~CmdVoronoi() override;

    // The regions of the outlines united even-odd on the micrometre grid. An island inside a hole
    // is a region of its own, listed before the region around it.
    static std::vector<VoronoiTask> regionTasks(const std::vector<CPolyline2d>& polylines);
    // The percentile and median lines of the report; "n/a" without lengths.
    static void appendLengthStatistics(QString& report, std::vector<double> lengths);

    std::vector<std::string> commandNames() const override { return {"voronoi"}; }
    void forceEnd() override;
    bool onEscapePressed() override;

signals:
    void endNow();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
