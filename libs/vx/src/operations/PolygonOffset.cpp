#include "operations/PolygonOffset.h"

#include "base/require.h"
#include "base/threads/progress.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/ClipperAdapter.h"
#include "poly/clipper_poly2.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace {

namespace clip = vx::clip;

// A square of ±20,000 mm around every supported input: XOR with it turns the space around the
// shapes into a region of its own, so growing is shrinking that region.
constexpr std::int64_t kFrame = 20000000;
// Offset paths starting this far out are the frame's own offset, never a shape's.
constexpr std::int64_t kDropLimit = 10000000;

clip::Path Frame()
{
    return {{-kFrame, -kFrame, 0}, {kFrame, -kFrame, 0}, {kFrame, kFrame, 0}, {-kFrame, kFrame, 0}};
}

CPolyline ToClosedPolyline(const clip::Path& path)
{
    return clipper_poly2::ToPolyline(path, true);
}

// The tidy-up every offset path gets: start at the vertex nearest the lower-left corner of its
// box, so repeated offsets start in the same place; simplify; close; run against the offset path
// it came from; simplify again.
template <class PolylineT>
void AppendOffsetPaths(const clip::Paths& paths, double tolerance, std::vector<PolylineT>& out)
{
    for (const clip::Path& path : paths) {
        if (path.empty() || std::llabs(path.front().X) >= kDropLimit)
            continue;
        constexpr bool k3d = std::is_same_v<PolylineT, CPolyline>;
        PolylineT polyline;
        if constexpr (k3d)
            polyline = clipper_poly2::ToPolyline(path, true);
        else
            polyline = clipper_poly2::ToPolyline2d(path, true);
        const Point corner = polyline.GetBounds().GetMin();
        if constexpr (k3d)
            polyline.SetStart(polyline.ClosestPoint2D(corner));
        else
            polyline.SetStart(static_cast<std::size_t>(polyline.ClosestPoint(corner)));
        polyline.Simplify(tolerance / 3.0);
        polyline.Close();
        if (clip::Orientation(path))
            polyline.MakeCW();
        else
            polyline.MakeCCW();
        polyline.Simplify(tolerance / 3.0);
        out.push_back(std::move(polyline));
    }
}

clip::OffsetOptions RoundOffset(double tolerance)
{
    clip::OffsetOptions options;
    options.join = clip::JoinType::Round;
    options.end = clip::EndType::ClosedPolygon;
    options.miterLimit = 2.0;
    options.arcTolerance = tolerance / 6.0 * clip::kUnitsPerMm;
    return options;
}

// Children of every node of a nesting tree, in tree order.
std::vector<std::vector<int>> ChildLists(const clip::FlaggedPaths& tree)
{
    std::vector<std::vector<int>> children(tree.paths.size());
    for (std::size_t i = 0; i < tree.paths.size(); ++i)
        if (tree.parents[i] >= 0)
            children[std::size_t(tree.parents[i])].push_back(static_cast<int>(i));
    return children;
}

} // namespace

void PolygonOffset::ClearResults()
{
    nested.clear();
    results.clear();
}

const CPolyline2d& PolygonOffset::GetContour(int index) const
{
    VX_REQUIRE(index >= 0 && index < NumContours(), "PolygonOffset::GetContour index out of range");
    return contours[std::size_t(index)];
}

bool PolygonOffset::Calculate(std::shared_ptr<vx::progress> progress, double distance)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    ClearResults();
    side = distance < 0.0 ? -1 : 1;
    magnitude = std::fabs(distance);

    std::vector<CPolyline> shapes;
    shapes.reserve(contours.size());
    for (const CPolyline2d& contour : contours)
        shapes.emplace_back(contour);

    const auto mergeNode = progress->AddChild();
    const auto loadNode = progress->AddChild();
    const auto clipNode = progress->AddChild();
    MergeOverlapping(shapes, mergeNode);
    if (progress->IsKilled())
        return false;

    loadNode->Reset(static_cast<std::int64_t>(shapes.size()));
    clip::Paths subject;
    subject.reserve(shapes.size());
    for (const CPolyline& shape : shapes) {
        loadNode->Step();
        subject.push_back(clip::ToPath(shape));
    }
    loadNode->SetComplete();
    clipNode->Reset(1);
    const clip::FlaggedPaths tree = clip::BooleanTree(clip::ClipType::Xor, subject, {Frame()});
    clipNode->SetComplete();

    // Outer nodes of the tree are the empty space (the frame first, then the holes of the shapes),
    // holes are the material.
    const double simplify = tolerance / 3.0;
    const auto children = ChildLists(tree);
    for (std::size_t i = 0; i < tree.paths.size(); ++i) {
        if (tree.holes[i] != (side < 0))
            continue;
        if (progress->IsKilled()) {
            results.clear();
            return false;
        }
        CPolyline outer = ToClosedPolyline(tree.paths[i]);
        outer.Simplify(simplify);
        std::vector<CPolyline> holes;
        for (int c : children[i]) {
            holes.push_back(ToClosedPolyline(tree.paths[std::size_t(c)]));
            holes.back().Simplify(simplify);
        }
        OffsetRegion(std::move(outer), std::move(holes));
    }
    progress->SetComplete();
    return true;
}

void PolygonOffset::OffsetRegion(CPolyline outer, std::vector<CPolyline> holes)
{
    clip::Paths paths;
    paths.reserve(holes.size() + 1);
    paths.push_back(clip::ToContour(outer, false));
    for (const CPolyline& hole : holes)
        paths.push_back(clip::ToContour(hole, true));
    // The region always shrinks; the delta stays unrounded so that sub-micrometre distances count.
    const clip::Paths offset = clip::Offset(paths, -magnitude * clip::kUnitsPerMm, RoundOffset(tolerance));
    AppendOffsetPaths(offset, tolerance, results);
}

std::vector<NestedContour>& PolygonOffset::CalculateNested()
{
    if (!nested.empty())
        return nested;
    clip::Paths subject;
    subject.reserve(results.size());
    for (const CPolyline& result : results)
        subject.push_back(clip::ToPath(result));
    const clip::FlaggedPaths tree = clip::BooleanTree(clip::ClipType::Xor, subject, {});
    const auto children = ChildLists(tree);
    for (std::size_t i = 0; i < tree.paths.size(); ++i) {
        if (tree.holes[i])
            continue;
        NestedContour region;
        region.outer = ToClosedPolyline(tree.paths[i]);
        for (int c : children[i])
            region.holes.push_back(ToClosedPolyline(tree.paths[std::size_t(c)]));
        nested.push_back(std::move(region));
    }
    return nested;
}

void OffsetContour2d(CPolyline2d& contour, std::vector<CPolyline2d>& out, double distance, double tolerance)
{
    if (contour.Size() < 2)
        return;
    contour.Simplify(tolerance / 10.0);
    clip::Path path = clip::ToPath(contour);
    if (contour.Size() > 2)
        path.push_back(path.front());
    if (clip::Area(path) < 0.0)
        clip::ReversePath(path);
    const clip::Paths offset = clip::Offset({path}, -distance * clip::kUnitsPerMm, RoundOffset(tolerance));
    AppendOffsetPaths(offset, tolerance, out);
}
