/*
 * Splits the selected closed vectors into regions with holes, runs MergeSegments on each region
 * and adds the resulting lines to the active layer as one undo entry. regionTasks works out the
 * nesting in integer clipper units and hands back millimetre polylines, one task per outer
 * boundary. Timings, counts and length statistics are gathered on the way and shown in a message
 * box before the document is changed.
 */
#include "commands/draw/CmdVoronoi.h"

#include "commands/base/CadCommandUtils.h"

#include "actions/ElementActions.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"

#include "base/threads/progress.h"
#include "cad2d/PathGeometry.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/MergeSegments.h"
#include "poly/ClipperAdapter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Lines narrower than this in x or in y are counted as runts in the report (they are kept).
constexpr double kRuntWidth = 0.01;
constexpr double kMergeTolerance = 0.001;

// Clipper rings do not repeat their first point, so it is added at the end to close the polyline:
// a square of 4 points comes out with 5. Paths of two points or fewer are left as they are.
CPolyline2d toMillimetres(const vx::clip::Path& path)
{
    CPolyline2d out;
    out.Reserve(path.size() + 1);
    for (const vx::clip::IntPoint& p : path)
        out.AddPoint(static_cast<double>(p.X) / vx::clip::kUnitsPerMm,
                     static_cast<double>(p.Y) / vx::clip::kUnitsPerMm);
    if (out.Size() > 2)
        out.AddPoint(out.GetFront());
    return out;
}

// Outer boundaries lie at odd depths (1 at the top): each becomes a task with its holes, after the
// tasks of the islands inside those holes.
void collectTasks(const vx::clip::FlaggedPaths& tree, const std::vector<std::vector<int>>& children, int node,
                  std::vector<VoronoiTask>& tasks)
{
    VoronoiTask task;
    task.outer = toMillimetres(tree.paths[static_cast<std::size_t>(node)]);
    for (int hole : children[static_cast<std::size_t>(node)]) {
        task.holes.push_back(toMillimetres(tree.paths[static_cast<std::size_t>(hole)]));
        // Of three nested squares, the innermost is an island: its task is pushed first, then the
        // outer square's with the middle one as its hole.
        for (int island : children[static_cast<std::size_t>(hole)])
            collectTasks(tree, children, island, tasks);
    }
    tasks.push_back(std::move(task));
}

} // namespace

std::vector<VoronoiTask> CmdVoronoi::regionTasks(const std::vector<CPolyline2d>& polylines)
{
    vx::clip::Paths subjects;
    subjects.reserve(polylines.size());
    for (const CPolyline2d& polyline : polylines) {
        vx::clip::Path path;
        path.reserve(polyline.Size());
        for (const Point2d& p : polyline.GetPoints())
            path.push_back({vx::clip::ToUnits(p.x), vx::clip::ToUnits(p.y), 0});
        subjects.push_back(std::move(path));
    }
    // Even-odd filling makes the nesting depend on how often an area is covered, not on the
    // direction the vectors were drawn in. Two identical squares cover their area twice and so
    // give no region.
    const vx::clip::FlaggedPaths tree =
        vx::clip::BooleanTree(vx::clip::ClipType::Union, subjects, {}, vx::clip::FillType::EvenOdd);
    std::vector<std::vector<int>> children(tree.paths.size());
    std::vector<int> roots;
    for (std::size_t i = 0; i < tree.paths.size(); ++i) {
        // A path without a parent entry counts as a root, like one with a negative parent.
        const int parent = i < tree.parents.size() ? tree.parents[i] : -1;
        if (parent < 0)
            roots.push_back(static_cast<int>(i));
        else
            children[static_cast<std::size_t>(parent)].push_back(static_cast<int>(i));
    }
    std::vector<VoronoiTask> tasks;
    for (int root : roots)
        collectTasks(tree, children, root, tasks);
    return tasks;
}

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    // Taken in microseconds and then divided, to keep the fraction: 1234 microseconds give 1.234.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) /
           1000.0;
}

QString fixed3(double value)
{
    return QString::number(value, 'f', 3);
}

// One narrow side is enough, so a long line exactly along x or y counts too: 50 mm by 0 is a runt.
bool isRunt(const CPolyline2d& polyline)
{
    const vx::Bounds2d bounds = polyline.GetBounds2d();
    return bounds.max.x - bounds.min.x < kRuntWidth || bounds.max.y - bounds.min.y < kRuntWidth;
}

CmdVoronoi theCmdVoronoi;

} // namespace

CmdVoronoi::CmdVoronoi() : CadCommandEx(UndoBlocked) {}

CmdVoronoi::~CmdVoronoi() = default;

void CmdVoronoi::forceEnd()
{
    if (isRunning())
        emit endNow();
}

bool CmdVoronoi::onEscapePressed()
{
    if (CommandWindow* w = window())
        w->releasePane(this);
    return true;
}

CommandResult CmdVoronoi::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    std::vector<CPolyline2d> polylines;
    selectedGeometry(doc, polylines);
    if (polylines.empty())
        return CommandResult::error("No closed vectors selected.");

    QString report = QStringLiteral("%1 Vectors selected\n").arg(polylines.size());
    auto start = std::chrono::steady_clock::now();
    const std::vector<VoronoiTask> tasks = regionTasks(polylines);
    report += QStringLiteral("Create Tree took %1 mS\n").arg(fixed3(millisecondsSince(start)));
    report += QStringLiteral("Collected %1 Voronoi tasks\n").arg(tasks.size());

    start = std::chrono::steady_clock::now();
    CadCommandUtils::GeometryList geometries;
    std::vector<double> lengths;
    int runts = 0;
    for (const VoronoiTask& task : tasks) {
        // Fresh for each region, so that segments and results of different regions do not mix.
        MergeSegmentsInput input;
        // The same units per millimetre that regionTasks used for its integer coordinates.
        input.scale = vx::clip::kUnitsPerMm;
        input.AddPolyline(task.outer);
        for (const CPolyline2d& hole : task.holes)
            input.AddPolyline(hole);
        MergeSegments(input, std::make_shared<vx::progress>(), kMergeTolerance);
        for (const CPolyline& chain : input.results) {
            const CPolyline2d line(chain);
            // A single point is no line. Skipping it before both lists are filled keeps one length
            // per geometry.
            if (line.Size() < 2)
                continue;
            if (isRunt(line))
                ++runts;
            geometries.push_back(PathGeometry::fromPolyline(line));
            lengths.push_back(line.Length());
        }
    }
    report += QStringLiteral("Voronoi took %1 mS\n").arg(fixed3(millisecondsSince(start)));
    report += QStringLiteral("Total runt segments: %1\n").arg(runts);
    appendLengthStatistics(report, lengths);

    // Without a window the report is dropped, but the lines are still added.
    if (window)
        window->messageBox(QStringLiteral("Voronoi"), report);

    // With no lines nothing is pushed, which avoids an empty undo step.
    if (!geometries.empty()) {
        CadCommandUtils::ElementList elements = CadCommandUtils::makeElements(doc->activeLayer(), geometries);
        doc->pushUndo(DocActions::addElements(doc, elements, DocActions::SelectAdded));
    }
    return CommandResult::success();
}

// Takes the lengths by value because it sorts them. Each rank is an element of the sorted list,
// without interpolation: for lengths 1, 2, 3, 4 the 25th percentile has index 1 and gives 2, and
// the 90th has index 3 (3.6 rounded down) and gives 4.
void CmdVoronoi::appendLengthStatistics(QString& report, std::vector<double> lengths)
{
    std::sort(lengths.begin(), lengths.end());
    const std::size_t n = lengths.size();
    // Without any line there is nothing to rank.
    auto at = [&](std::size_t index) {
        // The test for zero comes first, because n - 1 is unsigned and would wrap round.
        return n == 0 ? QStringLiteral("n/a") : fixed3(lengths[std::min(index, n - 1)]);
    };
    const struct
    {
        const char* label;
        double p;
    } percentiles[] = {{"10th", 0.1}, {"25th", 0.25}, {"50th", 0.5}, {"75th", 0.75}, {"90th", 0.9}};
    for (const auto& q : percentiles)
        report += QStringLiteral("%1 percentile: %2\n")
                      .arg(QLatin1String(q.label),
                           at(static_cast<std::size_t>(std::floor(static_cast<double>(n) * q.p))));
    // For an even count this is the upper of the two middle values, not their mean: 1, 2, 3, 4
    // give 3.
    report += QStringLiteral("Median length: %1\n").arg(at(n / 2));
}
