/*
 * Offsets closed regions by turning millimetre polylines into integer grid paths, offsetting those
 * and turning the outcome back into closed rings. Both calculators end in OffsetRegion, which
 * relies on outers and islands being wound in opposite senses, so paths are oriented beforehand.
 * The single form takes its outer contour and islands as given, while the set form finds them in a
 * nesting tree. Rings are appended to results, so a second Calculate adds to those of the first.
 */
#include "operations/vcarve/AdvancedVCarve.h"

#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "geom/polyline/Polyline.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/ClipperAdapter.h"

#include <cmath>
#include <cstdlib>

namespace cam {

namespace {

// Rings starting this far out in x (grid units) are the offsetter's overflow, not geometry.
constexpr std::int64_t kFarX = 10000000;
// Half the side of the frame the whole-set form nests its contours in, grid units.
constexpr std::int64_t kFrame = 20000000;

std::int64_t Grid(double v)
{
    return vx::clip::ToUnits(v);
}

vx::clip::Path GridPath(const CPolyline2d& polyline, bool hole)
{
    vx::clip::Path path;
    path.reserve(polyline.Size());
    for (const Point2d& p : polyline.GetPoints())
        path.push_back({Grid(p.x), Grid(p.y), 0});
    vx::clip::OrientAs(path, hole);
    return path;
}

void OffsetRegion(const vx::clip::Paths& region, double distance, double tolerance, double minArea,
                  std::uint8_t join, std::vector<CPolyline2d>& results)
{
    vx::clip::OffsetOptions options;
    // Our join codes run the other way round from the offsetter's.
    options.join = static_cast<vx::clip::JoinType>(2 - int(join));
    options.end = vx::clip::EndType::ClosedPolygon;
    options.miterLimit = 2.0;
    // Deliberately tolerance / 6 grid units, not millimetres: the offsetter caps the step count.
    options.arcTolerance = tolerance / 6.0;
    // The sign is flipped because a positive delta grows a region in the offsetter: a distance of
    // 6 mm is passed as -6000 units.
    const vx::clip::Paths offset = vx::clip::Offset(region, -distance * vx::clip::kUnitsPerMm, options);

    std::vector<CPolyline2d> outer, inner;
    for (const vx::clip::Path& path : offset) {
        if (path.empty() || std::llabs(path.front().X) >= kFarX)
            continue;
        // The area is in square grid units, a million to the mm², so a ring of 2000 by 3000 units
        // counts as 6 mm². Outers and holes have opposite signs, hence the absolute value.
        if (minArea > std::fabs(vx::clip::Area(path)) / 1e6)
            continue;
        CPolyline2d ring = vx::clip::ToPolyline2d(path);
        if (ring.Size() > 0) {
            const vx::Bounds2d box = ring.GetBounds2d();
            ring.SetStart(std::size_t(ring.ClosestPoint(box.min)));
        }
        if (ring.Size() >= 3)
            ring.Close();
        ring.Simplify(tolerance / 3.0);
        ring.Close();
        if (vx::clip::Orientation(path)) {
            ring.MakeCW();
            outer.push_back(std::move(ring));
        } else {
            ring.MakeCCW();
            inner.push_back(std::move(ring));
        }
    }
    for (std::vector<CPolyline2d>* list : {&inner, &outer})
        for (CPolyline2d& ring : *list) {
            if (ring.Size() < 2)
                continue;
            ring.Simplify(tolerance / 3.0);
            results.push_back(std::move(ring));
        }
}

} // namespace

AdvancedVCarve::AdvancedVCarve(const CPolyline2d& outer, const std::vector<CPolyline2d>& holes)
    : progress(std::make_shared<vx::progress>()), contour(outer), islands(holes)
{}

bool AdvancedVCarve::Calculate()
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    progress->SetChildCount(1);
    vx::clip::Paths region{GridPath(contour, false)};
    for (const CPolyline2d& island : islands)
        region.push_back(GridPath(island, true));
    OffsetRegion(region, distance, tolerance, min_area, join, results);
    progress->SetComplete();
    return true;
}

AdvancedVCarveSet::AdvancedVCarveSet(const std::vector<CPolyline2d>& shapes)
    : progress(std::make_shared<vx::progress>()), contours(shapes)
{}

bool AdvancedVCarveSet::Calculate()
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    progress->SetChildCount(4);

    std::vector<CPolyline> merged;
    for (const CPolyline2d& c : contours)
        merged.emplace_back(c);
    MergeOverlapping(merged, progress->GetChild(0));

    vx::clip::Paths subject;
    for (const CPolyline& c : merged)
        subject.push_back(vx::clip::ToPath(c));
    progress->GetChild(1)->SetComplete();

    const vx::clip::Path frame{
        {-kFrame, -kFrame, 0}, {kFrame, -kFrame, 0}, {kFrame, kFrame, 0}, {-kFrame, kFrame, 0}};
    // The xor with an enclosing frame shifts the nesting by one level: a contour directly inside
    // the frame becomes a hole, and one inside that an outer again. For a square holding a smaller
    // square, holes set picks the large one, with the small one as its child.
    const vx::clip::FlaggedPaths tree =
        vx::clip::BooleanTree(vx::clip::ClipType::Xor, subject, {frame}, vx::clip::FillType::EvenOdd);
    progress->GetChild(2)->SetComplete();

    const std::shared_ptr<vx::progress> nodes = progress->GetChild(3);
    nodes->Reset(std::int64_t(tree.paths.size()));
    for (std::size_t k = 0; k < tree.paths.size(); ++k) {
        if (tree.holes[k] == holes) {
            // A tree hole serves here as the outside of its own region, so its winding is set
            // anew. Only direct children become islands; anything nested deeper is handled when
            // its own parent or itself is chosen.
            vx::clip::Paths region{tree.paths[k]};
            vx::clip::OrientAs(region.front(), false);
            for (std::size_t c = 0; c < tree.paths.size(); ++c)
                if (tree.parents[c] == int(k)) {
                    region.push_back(tree.paths[c]);
                    vx::clip::OrientAs(region.back(), true);
                }
            // With holes unset the frame is a region too; its outer ring lies about 20 m out,
            // beyond kFarX, and is dropped.
            OffsetRegion(region, distance, tolerance, min_area, join, results);
        }
        nodes->Step();
    }
    progress->SetComplete();
    return true;
}

} // namespace cam
