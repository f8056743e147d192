#pragma once
// The geometry of "Trim", free of the window: where the selected vectors cross or touch (the split
// points), each vector flattened for picking with the fraction of its length at every point, and
// the cut that removes the stretch between the two split points around a click. The node editor
// cuts vectors through the same functions.

#include "elements/DocElementEx.h"

#include "cad2d/path.h"
#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"

#include <QVector>

#include <memory>
#include <vector>

// One selected element's single path, flattened for picking.
struct TrimPath
{
    std::vector<Point2d> points;
    // Arc length from the first point over the total: 0 at the first point, 1 at the last.
    std::vector<double> positions;
    std::shared_ptr<DocElementEx> element;
    bool closed = false;
};

class TrimSplit
{
public:
    // Cubics flatter than this are taken as their chord; others as kCurvePoints points.
    static constexpr double kFlatTolerance = 0.001;
    static constexpr int kCurvePoints = 400;
    // A crossing this near an open end is an end touching, not a crossing (squared below 1e-4).
    static constexpr double kEndTolerance = 0.01;
    // Split points that fall in one cell of this size are one.
    static constexpr int kLookupBuckets = 500;
    static constexpr double kLookupCell = 1e-4;
    // How far a split point may lie from the flattened path it splits.
    static constexpr double kSplitTolerance = 0.05;
    // A node this near a split point is reused (and moved onto it) instead of inserting one.
    static constexpr double kNodeTolerance = 0.02;
    // A piece whose straight node-to-node length stays below this is nothing.
    static constexpr double kDegenerateLength = 0.001;

    using ElementList = QVector<std::shared_ptr<DocElementEx>>;

    struct Search
    {
        std::vector<TrimPath> paths;
        std::vector<Point2d> points;
    };

    TrimSplit() = delete;

    // The selection without text; elements of other than one path, and paths of no length, are
    // passed over. Points in the order they were found, each once.
    static Search search(ElementList selection);
    // The crossing search over flattened outlines: the sweep's crossings of different outlines
    // (open ones as open chains), those at open ends kept only where a closed outline passes,
    // then the open ends that rest on another vector other than at its own end.
    static std::vector<Point2d> splitPoints(const std::vector<CPolyline2d>& open,
                                            const std::vector<CPolyline2d>& closed);

    // False for a path of no length (nothing to pick, and positions would divide by zero).
    static bool flatten(const path& p, TrimPath& out);
    // Position of the point along the path, from the nearest segment within the tolerance
    // (strictly); -1 when none is, or the path has fewer than two points.
    static double parameterAt(const Point2d& point, const TrimPath& path, double tolerance);
    // Index of the path with a segment nearest to the point, within the tolerance; -1 for none.
    static int pickPath(const std::vector<TrimPath>& paths, const Point2d& point, double tolerance);
    static bool isDegenerate(const path& p);

    struct Cut
    {
        // False when the click does not touch a trimmable stretch: it goes on to the canvas.
        bool used = false;
        // What the vector keeps, in path order: none (nothing changes), one, or head and tail.
        std::vector<path> pieces;
    };
    // Removes from `current` (the element's path now; `picked` is its flattened form) the stretch
    // between the split points on either side of the click. tolerance: the pick distance.
    static Cut cut(const TrimPath& picked, const path& current, const std::vector<Point2d>& splitPoints,
                   const Point2d& click, double tolerance);
};
