/*
 * Converts contours into integer paths for a Boolean, sorts the flat result of one into child
 * lists by parent index, and fills in the options of an offset; the functions share no state.
 */
#include "operations/pocket/PocketPaths.h"

#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"

namespace cam {

vx::clip::Paths ContourPaths(const std::vector<CPolyline>& contours, bool makePositive,
                             vx::progress& counting)
{
    counting.Reset(static_cast<std::int64_t>(contours.size()));
    vx::clip::Paths paths;
    paths.reserve(contours.size());
    for (const CPolyline& contour : contours) {
        vx::clip::Path path = vx::clip::ToPath(contour);
        for (vx::clip::IntPoint& p : path)
            p.Z = 0;
        // Reversing changes only the direction, so an even-odd fill covers the same area either
        // way.
        if (makePositive && !vx::clip::Orientation(path))
            vx::clip::ReversePath(path);
        paths.push_back(std::move(path));
        counting.Step();
    }
    counting.SetComplete();
    return paths;
}

std::vector<std::vector<std::size_t>> ChildLists(const vx::clip::FlaggedPaths& tree,
                                                 std::vector<std::size_t>& roots)
{
    std::vector<std::vector<std::size_t>> children(tree.paths.size());
    roots.clear();
    for (std::size_t i = 0; i < tree.paths.size(); ++i) {
        // A negative parent marks a top-level path. Parents {-1, 0, 0, 1} give roots {0},
        // children[0] = {1, 2} and children[1] = {3}.
        if (tree.parents[i] < 0)
            roots.push_back(i);
        else
            children[std::size_t(tree.parents[i])].push_back(i);
    }
    return children;
}

vx::clip::OffsetOptions FineOffsetOptions(double tolerance)
{
    vx::clip::OffsetOptions options;
    options.join = vx::clip::JoinType::Round;
    options.end = vx::clip::EndType::ClosedPolygon;
    options.miterLimit = 2.0;
    options.arcTolerance = tolerance / 6.0;
    return options;
}

} // namespace cam
