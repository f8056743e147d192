/*
 * Fills closed contours, minus their islands, with nested rings and joins the rings into cutting
 * polylines. BestFitBounds drives it: it splits the input into regions under one root Target,
 * CalculatePath recursively turns each region into a tree of ever smaller contours and ever larger
 * islands, and LinkPaths walks the tree from the innermost rings outwards, consuming it as it
 * emits. BuildPolygons supplies the offset geometry by uniting quads and wedges, so self-crossing
 * offsets resolve themselves in the Boolean. The member step must be set before linking, since the
 * link tests measure against it, and m_kill must be taken before Killed can report a stop.
 */
#include "operations/pocket/pointpocket.h"

#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "poly/clipper_poly2.h"
#include "poly/gpc_poly.h"

#include <algorithm>
#include <cmath>

namespace cam {

namespace {

// The turn between candidate frames of the best-fit box: successive multiples spread evenly over
// the circle without repeating.
constexpr double kBestFitTurn = 1.202683397005793;
constexpr int kBestFitRounds = 30;
// Only the progress display uses the estimate; a huge one would just allocate nodes.
constexpr std::int64_t kMaxRingEstimate = 10000;

// The size test keeps a one-point ring, whose front is also its back, from being emptied.
void DropClosingPoint(CPolyline& ring)
{
    if (ring.Size() > 1 && ring.Front() == ring.Back())
        ring.RemoveLast();
}

// Takes the ring by value, so the caller's ring stays open and can still be rotated or searched by
// the link tests.
CPolyline Closed(CPolyline ring)
{
    ring.Close();
    return ring;
}

// Width and height of the points' box after a turn about the origin.
vx::Bounds TurnedBox(const CPolyline& ring, double radians)
{
    vx::Bounds box;
    for (const Point& p : ring.GetPoints())
        box.Include(p.RotatedZ(radians));
    return box;
}

// The box of the ring in the frame where it is widest relative to its height. False for a ring
// whose axis-aligned box has no width or no height.
bool BestFitBox(const CPolyline& ring, vx::Bounds& best)
{
    // The unturned box is the first candidate and stays the answer unless a turned frame has a
    // strictly greater width-to-height ratio.
    best = ring.GetBounds();
    const Point size = best.GetSize();
    if (!best.IsValid() || !(size.x > 0.0) || !(size.y > 0.0))
        return false;
    double bestRatio = size.x / size.y;
    for (int round = 1; round <= kBestFitRounds; ++round) {
        const vx::Bounds box = TurnedBox(ring, std::fmod(round * kBestFitTurn, 2.0 * M_PI));
        const Point s = box.GetSize();
        if (s.y > 0.0 && s.x / s.y > bestRatio) {
            bestRatio = s.x / s.y;
            best = box;
        }
    }
    return true;
}

// Guesses how many rings deep a region goes, from the height of the contours' best-fit boxes.
// Those boxes may come from different frames, so their union is only a rough size.
std::int64_t EstimateRings(const std::vector<CPolyline>& contours, double offset, double step)
{
    vx::Bounds all;
    for (const CPolyline& contour : contours) {
        vx::Bounds box;
        if (BestFitBox(contour, box))
            all.Include(box);
    }
    if (!all.IsValid())
        return 1;
    const double h = all.GetSize().y;
    if (h - 2.0 * offset <= 0.0)
        return 1;
    // Each ring closes in from both sides, so the height shrinks by twice the step. With h = 100,
    // offset 5 and step 4 this is 90 / 8 = 11.25, rounded up to 12, plus 1 = 13. The tiny addend
    // pushes an exact quotient to the next whole number, so rounding noise cannot make it flip.
    const double rings = std::ceil((h - 2.0 * offset) / (2.0 * step) + 2e-8) + 1.0;
    // The cap is applied while the value is still a double, because converting a huge double to an
    // integer would be undefined.
    return static_cast<std::int64_t>(std::min(rings, static_cast<double>(kMaxRingEstimate)));
}

// Turns in the XY plane and keeps z: (0, 1) turned by a quarter circle becomes (1, 0).
Point RotatedClockwise(const Point& v, double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {v.x * c + v.y * s, -v.x * s + v.y * c, v.z};
}

vx::gpc_poly Polygon(const std::vector<Point>& corners)
{
    CPolyline ring;
    for (const Point& p : corners)
        ring.AddPoint(p);
    return vx::gpc_poly(ring);
}

// Pairwise, so that each union works on pieces of similar size: adding the pieces one by one to
// the growing band made long rings quadratic.
vx::gpc_poly UniteAll(std::vector<vx::gpc_poly> parts)
{
    if (parts.empty())
        return vx::gpc_poly();
    while (parts.size() > 1) {
        std::vector<vx::gpc_poly> next;
        next.reserve(parts.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
            next.push_back(vx::gpc_poly::Union(parts[i], parts[i + 1]));
        // An odd piece out waits for the next round, so five pieces shrink to three, then two,
        // then one.
        if (parts.size() % 2 == 1)
            next.push_back(parts.back());
        parts.swap(next);
    }
    return parts.front();
}

} // namespace

// The single element of targets is the root that BestFitBounds takes with front(); the regions
// hang below it as children.
PointPocket::PointPocket(double tolerance) : tolerance(tolerance), targets(1) {}

PointPocket::PointPocket(double tolerance, const CPolyline& contour) : PointPocket(tolerance)
{
    AddContour(contour);
}

// Answers false as long as no kill flag has been taken from a progress node.
bool PointPocket::Killed() const
{
    return m_kill && m_kill->killed.load(std::memory_order_relaxed);
}

// Returns false for unusable widths or a kill, in both cases before anything is added to output. A
// region that cleans away does not make it fail. The progress is completed on every way out.
bool PointPocket::BestFitBounds(bool reverse, std::vector<CPolyline>& output,
                                std::shared_ptr<vx::progress> progress, double offset, double step)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    m_kill = progress->GetKillFlag();
    this->step = step;
    // Zero or negative widths would repeat the same ring down to the depth limit.
    if (!(offset > 0.0) || !(step > 0.0) || !std::isfinite(offset) || !std::isfinite(step)) {
        // The tests are written as "not greater than zero" so that NaN is refused as well.
        progress->SetComplete();
        return false;
    }
    const std::int64_t estimate = EstimateRings(contours, offset, step);

    Target& root = targets.front();
    for (const CPolyline& contour : contours) {
        vx::gpc_poly area(contour);
        for (const CPolyline& island : islands) {
            vx::gpc_poly rest = vx::gpc_poly::Difference(area, vx::gpc_poly(island));
            // An island that would remove everything is ignored.
            if (rest.NumContours() > 0)
                area = rest;
        }
        std::vector<CPolyline> holes;
        std::vector<CPolyline> outers;
        for (int i = 0; i < area.NumContours(); ++i) {
            CPolyline ring;
            bool hole = false;
            area.GetContour(i, ring, hole);
            (hole ? holes : outers).push_back(ring);
        }
        for (CPolyline& outer : outers) {
            Target region;
            region.contour = std::move(outer);
            // Every outer ring gets all the holes, including those of other outers; FixPath later
            // clips them to the contour, and the foreign ones vanish there.
            region.islands = holes;
            root.children.push_back(std::move(region));
        }
    }

    progress->SetChildCount(static_cast<std::int64_t>(root.children.size()));
    std::vector<Target> done;
    for (std::size_t i = 0; i < root.children.size(); ++i) {
        const std::shared_ptr<vx::progress> child = progress->GetChild(static_cast<std::int64_t>(i));
        child->SetChildCount(estimate);
        // The first ring lies at offset from the boundary; CalculatePath switches to step for the
        // levels below.
        if (CalculatePath(root.children[i], 0, child, offset, step)) {
            child->SetComplete();
            done.push_back(std::move(root.children[i]));
        } else if (Killed()) {
            progress->SetComplete();
            return false;
        }
        // Otherwise the region's contour cleaned away: it alone is left out.
    }
    root.children = std::move(done);

    // Has to come before linking, because LinkPaths copies the rings in the direction they have
    // and empties the tree while doing so.
    if (reverse)
        ReverseDirection(root);
    LinkPaths(root, output);
    progress->SetComplete();
    return true;
}

// Brings a target into the form BuildPolygons relies on: contour counter-clockwise, islands
// clockwise, clipped to the contour and united where they overlap. The band is laid to the left of
// each edge, so these directions make a contour grow inwards and an island outwards.
void PointPocket::FixPath(Target& target) const
{
    const clipper_poly2 area(target.contour);
    clipper_poly2 covered;
    for (const CPolyline& island : target.islands) {
        const clipper_poly2 cut(island);
        // An island over the whole contour is dropped, not turned into an empty pocket.
        if (clipper_poly2::Difference(area, cut).IsEmpty())
            continue;
        const clipper_poly2 inside = clipper_poly2::Intersection(area, cut);
        for (int i = 0; i < inside.Size(); ++i) {
            CPolyline piece;
            bool hole = false;
            inside.GetPolyline(i, piece, hole);
            piece.Simplify(tolerance / 10.0);
            DropClosingPoint(piece);
            if (piece.Size() >= 3)
                covered = clipper_poly2::Union(covered, clipper_poly2(piece));
        }
    }
    std::vector<CPolyline> fixed;
    for (int i = 0; i < covered.Size(); ++i) {
        CPolyline ring;
        bool hole = false;
        covered.GetPolyline(i, ring, hole);
        if (ring.Size() < 3)
            continue;
        ring.MakeCW();
        ring.Simplify(tolerance / 10.0);
        if (ring.Size() >= 3)
            fixed.push_back(std::move(ring));
    }
    target.islands = std::move(fixed);
    target.contour.MakeCCW();
}

// Computes the rings one width inside the target and recurses into each. False means either that
// the contour cleaned away or that a kill arrived; callers tell the two apart with Killed(). The
// depth also selects the progress node of the level, which is why siblings are given different
// depths.
bool PointPocket::CalculatePath(Target& target, int depth, std::shared_ptr<vx::progress> progress,
                                double width, double step)
{
    // At the limit the ring itself is kept, just without further rings inside it.
    if (depth > kMaxDepth)
        return true;
    CPolyline& contour = target.contour;
    if (contour.Size() < 3)
        return false;
    DropClosingPoint(contour);
    if (contour.Size() < 3)
        return false;
    contour.Simplify(1e-8);
    FixPath(target);
    if (contour.Size() < 3)
        return false;

    // The contour is turned inside out: a slightly larger box minus the contour leaves a frame
    // whose hole is the area still to fill. Growing the frame inwards shrinks that hole, so a 20 x
    // 10 rectangle at width 3 leaves a 14 x 4 hole, and another 3 leaves none, which ends the
    // recursion. The margin keeps the frame unbroken where the contour would touch the box.
    vx::Bounds box = contour.GetBounds();
    box.InflateXY(1.0);
    const Point lo = box.GetMin();
    const Point hi = box.GetMax();
    vx::gpc_poly outside = vx::gpc_poly::Difference(
        Polygon({{lo.x, lo.y, 0.0}, {hi.x, lo.y, 0.0}, {hi.x, hi.y, 0.0}, {lo.x, hi.y, 0.0}}),
        vx::gpc_poly(contour));

    if (!progress)
        progress = std::make_shared<vx::progress>();
    if (!progress->HasChildren())
        progress->SetChildCount(1);
    const std::shared_ptr<vx::progress> level = progress->GetChild(depth);
    level->SetChildCount(static_cast<std::int64_t>(target.islands.size()) + 1);

    if (!BuildPolygons(contour, outside, level->GetChild(0), width, tolerance))
        return false;
    std::vector<vx::gpc_poly> contourPolygons{outside};
    // Runs parallel to contourPolygons: the index of the island whose growth enclosed the area, or
    // -1 for the outside.
    std::vector<int> creatingIsland{-1};

    std::vector<vx::gpc_poly> islandPolygons;
    for (std::size_t k = 0; k < target.islands.size(); ++k) {
        // Starts as the island itself, so the union with its band gives the whole grown island and
        // not just a rim around it.
        vx::gpc_poly grownBand(target.islands[k]);
        if (!BuildPolygons(target.islands[k], grownBand, level->GetChild(static_cast<std::int64_t>(k) + 1),
                           width, tolerance))
            return false;
        vx::gpc_poly grown;
        for (int i = 0; i < grownBand.NumContours(); ++i) {
            CPolyline ring;
            bool hole = false;
            grownBand.GetContour(i, ring, hole);
            if (!IsValidRing(ring, tolerance))
                continue;
            if (hole) {
                // Enclosed by the grown island, as inside a C shape: an area of its own.
                contourPolygons.emplace_back(ring);
                creatingIsland.push_back(static_cast<int>(k));
            } else {
                grown.AddContour(ring, false);
            }
        }
        islandPolygons.push_back(grown);
    }

    // A grown island that reaches the contour's band joins the outside.
    for (bool changed = true; changed;) {
        // A merge enlarges the outside, which may then reach an island already passed over. If B
        // touches only A and A touches the band, the order B, A joins A in the first pass and B in
        // the second.
        changed = false;
        for (vx::gpc_poly& grown : islandPolygons) {
            if (grown.NumContours() == 0 || !contourPolygons[0].Intersects(grown))
                continue;
            contourPolygons[0] = vx::gpc_poly::Union(contourPolygons[0], grown);
            // Emptied in place and not erased, so that the indices stored in creatingIsland keep
            // matching.
            grown = vx::gpc_poly();
            changed = true;
        }
    }

    for (std::size_t i = 0; i < contourPolygons.size(); ++i) {
        for (int c = 0; c < contourPolygons[i].NumContours(); ++c) {
            CPolyline ring;
            bool hole = false;
            contourPolygons[i].GetContour(c, ring, hole);
            // The outer ring of the outside is only the frame's edge; its holes are the areas. The
            // enclosed areas at higher indices are outer rings themselves and are all taken.
            if (i == 0 && !hole)
                continue;
            ring.Simplify(tolerance / 10.0);
            if (!IsValidRing(ring, tolerance))
                continue;
            Target child;
            child.contour = std::move(ring);
            for (std::size_t k = 0; k < islandPolygons.size(); ++k) {
                // The island that encloses this area surrounds it and must not be listed as an
                // obstacle within it.
                if (static_cast<int>(k) == creatingIsland[i])
                    continue;
                // These islands may overlap each other or lie outside the child's ring; FixPath
                // sorts that out at the next level.
                for (int g = 0; g < islandPolygons[k].NumContours(); ++g) {
                    CPolyline island;
                    islandPolygons[k].GetContour(g, island);
                    island.Simplify(tolerance / 10.0);
                    if (IsValidRing(island, tolerance))
                        child.islands.push_back(std::move(island));
                }
            }
            target.children.push_back(std::move(child));
        }
    }

    level->SetComplete();
    if (Killed() || level->IsKilled())
        return false;
    std::vector<Target> kept;
    for (std::size_t j = 0; j < target.children.size(); ++j) {
        if (CalculatePath(target.children[j], depth + 1 + static_cast<int>(j), progress, step, step))
            kept.push_back(std::move(target.children[j]));
        else if (Killed() || level->IsKilled())
            return false;
        // Otherwise the ring cleaned away: that area alone is dropped.
    }
    target.children = std::move(kept);
    return true;
}

// Unites into band a strip of width r along the left side of the ring: one quad per edge and one
// wedge per right-hand corner. The band is both input and output, so whatever it holds on entry
// stays part of the result. False means killed; a ring with fewer than two points leaves the band
// unchanged and succeeds.
bool PointPocket::BuildPolygons(const CPolyline& ring, vx::gpc_poly& band,
                                std::shared_ptr<vx::progress> progress, double r, double tolerance)
{
    // The largest turn per chord in a corner fan. For r = 5 and tolerance 0.01 it is acos(0.998),
    // about 0.0633 rad, so a quarter-circle corner gets 25 chords.
    const double arcStep = std::acos(1.0 - tolerance / r);
    CPolyline points(ring);
    points.Simplify(1e-8);
    // A repeated end point would form a zero-length edge. The loop skips the corners at both ends
    // of such an edge, and with the second one the quad of the real edge that follows would be
    // lost.
    DropClosingPoint(points);
    const std::size_t n = points.Size();
    if (n < 2)
        return true;

    if (!progress)
        progress = std::make_shared<vx::progress>();
    // Reset clears a pending kill: take the flag first.
    const std::shared_ptr<vx::kill_flag_t> kill = progress->GetKillFlag();
    progress->Reset(static_cast<std::int64_t>(n));
    if (kill->killed.load(std::memory_order_relaxed)) {
        // Reset has wiped the kill from the node, so it is set again for whoever asks the node
        // next.
        progress->Kill();
        return false;
    }
    std::vector<vx::gpc_poly> parts;
    parts.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!progress->Step() || kill->killed.load(std::memory_order_relaxed))
            return false;
        // Adding n before subtracting keeps the unsigned index from wrapping below zero at the
        // first point.
        const Point p0 = points[(i + n - 1) % n];
        const Point p1 = points[i];
        const Point p2 = points[(i + 1) % n];
        const Point e10 = p1 - p0;
        const Point e12 = p2 - p1;
        const double l10 = std::hypot(e10.x, e10.y);
        const double l12 = std::hypot(e12.x, e12.y);
        if (l10 <= 0.0 || l12 <= 0.0)
            continue;
        const Point back = p0 - p1;
        // Clamped: rounding can push the cosine of a straight corner past 1.
        const double theta =
            std::acos(std::clamp((back.x * e12.x + back.y * e12.y) / (l10 * l12), -1.0, 1.0));
        // Negative at a right-hand turn: heading along +x and then -y gives a negative value, +x
        // and then +y a positive one. At a left-hand turn the neighbouring quads overlap and need
        // no wedge.
        const double turn = e12.x * back.y - e12.y * back.x;
        const Point perp21(-e12.y * r / l12, e12.x * r / l12, 0.0);
        const Point perp10(-e10.y * r / l10, e10.x * r / l10, 0.0);

        if (turn < 0.0) {
            // The band's two edge offsets part here; a fan of chords within tolerance of the arc
            // closes the gap.
            const double sweep = M_PI - theta;
            // A zero tolerance gives a zero arc step, and one above 2r gives NaN; both fail the
            // comparison, and the wedge falls back to a single triangle.
            const int m = arcStep > 0.0 ? static_cast<int>(std::ceil(sweep / arcStep)) : 0;
            std::vector<Point> wedge{p1, p1 + perp10};
            for (int j = 1; j < m; ++j)
                wedge.push_back(p1 + RotatedClockwise(perp10, j * sweep / m));
            // The last point is taken from perp21 and not from the rotation, so the wedge meets
            // the next quad exactly, with no rounding sliver between them.
            wedge.push_back(p1 + perp21);
            parts.push_back(Polygon(wedge));
        }
        parts.push_back(Polygon({p1, p2, p2 + perp21, p1 + perp21}));
    }
    band = vx::gpc_poly::Union(band, UniteAll(std::move(parts)));
    return true;
}

// Measures to the infinite line through a and b; t is the unclamped position of the foot, 0 at a
// and 1 at b. For p = (3, 4) and the line from (0, 0) to (10, 0), d is 4 and t is 0.3. When a and
// b nearly coincide it returns false and leaves d and t untouched.
bool PointPocket::DistanceToLine(const Point& p, const Point& a, const Point& b, double& d, double& t)
{
    const Point ab = b - a;
    const double lengthSquared = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    if (std::sqrt(lengthSquared) < 1e-5)
        return false;
    const Point ap = p - a;
    t = (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / lengthSquared;
    d = p.Distance(a + ab * t);
    return true;
}

// Uses the sign of twice the enclosed area, which is negative for clockwise. An empty ring or one
// without area counts as not clockwise.
bool PointPocket::IsClockwise(const CPolyline& ring)
{
    const std::size_t n = ring.Size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum < 0.0;
}

// Only triangles have their sides measured against the tolerance; anything with more points passes
// on its count alone.
bool PointPocket::IsValidRing(const CPolyline& ring, double tolerance)
{
    const std::size_t n = ring.Size();
    if (n <= 2)
        return false;
    if (n > 3)
        return true;
    return ring[0].Distance2D(ring[1]) >= tolerance && ring[1].Distance2D(ring[2]) >= tolerance &&
           ring[2].Distance2D(ring[0]) >= tolerance;
}

// Looks for the first edge that runs one step away from p with the foot strictly between its ends,
// inserts the foot as a new point and makes it the ring's start. The ring must not repeat its
// first point: LinkContours calls StepsOnto first, which removes it. Without a match the ring is
// unchanged.
bool PointPocket::FindLinkPoint(const Point& p, CPolyline& ring) const
{
    const std::size_t n = ring.Size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = ring[i];
        const Point b = ring[(i + 1) % n];
        double d = 0.0;
        double t = 0.0;
        if (!DistanceToLine(p, a, b, d, t))
            continue;
        if (std::fabs(d - step) < tolerance && t > 0.0 && t < 1.0) {
            ring.InsertPoint(static_cast<int>(i) + 1, a + (b - a) * t);
            ring.SetStart(i + 1);
            return true;
        }
    }
    return false;
}

// Rotates the ring to start at the point nearest to from, then requires both edges meeting there
// to be one step away. With step 3, from (3, 3) to the corner (0, 0) of a square along the axes,
// both distances are 3 and the link is accepted. The ring stays rotated even when the answer is
// false.
bool PointPocket::StepsOnto(const Point& from, CPolyline& ring) const
{
    DropClosingPoint(ring);
    if (ring.Size() < 2)
        return false;
    ring.SetStart(ring.ClosestPoint(from));
    double d1 = 0.0;
    double d2 = 0.0;
    double t = 0.0;
    return DistanceToLine(from, ring[0], ring[1], d1, t) &&
           DistanceToLine(from, ring[0], ring[ring.Size() - 1], d2, t) && std::fabs(d1 - step) < tolerance &&
           std::fabs(d2 - step) < tolerance;
}

// Builds one chain per call, from the first innermost ring still left outwards through its
// ancestors. Rings already used are empty; a chain that reaches one is written out there. Siblings
// passed over wait for the next round of LinkPaths.
void PointPocket::LinkContours(Target& target, CPolyline& inProgress, std::vector<CPolyline>& output)
{
    for (Target& child : target.children) {
        LinkContours(child, inProgress, output);
        if (inProgress.Size() > 0)
            break;
    }
    CPolyline& contour = target.contour;
    if (contour.Size() == 0) {
        if (inProgress.Size() > 0) {
            output.push_back(inProgress);
            inProgress.Clear();
        }
        return;
    }
    if (inProgress.Size() == 0) {
        inProgress = Closed(contour);
    } else {
        // The chain ends in a closed ring, so its last point is that ring's start, from which the
        // move to the next ring would leave.
        const Point from = inProgress.Back();
        if (StepsOnto(from, contour) || FindLinkPoint(from, contour)) {
            inProgress.Append(Closed(contour));
        } else {
            output.push_back(inProgress);
            inProgress = Closed(contour);
        }
    }
    // Marks the ring as used, which is what lets the loop in LinkPaths come to an end.
    contour.Clear();
}

// The island counterpart of LinkContours, taking at most one island per level in a call. Islands
// are larger the deeper they sit in the tree, so the chain runs from large to small; last is the
// ring most recently added, in open form.
void PointPocket::LinkIslands(Target& target, CPolyline& inProgress, CPolyline& last,
                              std::vector<CPolyline>& output)
{
    for (Target& child : target.children) {
        LinkIslands(child, inProgress, last, output);
        if (inProgress.Size() > 0)
            break;
    }
    if (inProgress.Size() > 0) {
        const Point from = inProgress.Back();
        const vx::gpc_poly around(last);
        for (std::size_t i = 0; i < target.islands.size(); ++i) {
            CPolyline island = target.islands[i];
            // Anything left over means that the island is not wholly inside the last ring, so it
            // cannot be the next smaller ring of the same chain.
            if (vx::gpc_poly::Difference(vx::gpc_poly(island), around).NumContours() != 0)
                continue;
            if (!StepsOnto(from, island))
                continue;
            inProgress.Append(Closed(island));
            last = island;
            target.islands.erase(target.islands.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        output.push_back(inProgress);
        inProgress.Clear();
        last.Clear();
    }
    if (!target.islands.empty()) {
        last = target.islands.front();
        target.islands.erase(target.islands.begin());
        inProgress = Closed(last);
    }
}

// All contours are linked before any island. Each round consumes the rings it emits, so both loops
// stop at the first round that adds nothing to output.
void PointPocket::LinkPaths(Target& root, std::vector<CPolyline>& output)
{
    for (;;) {
        const std::size_t before = output.size();
        for (Target& region : root.children) {
            CPolyline inProgress;
            LinkContours(region, inProgress, output);
            if (inProgress.Size() > 0)
                output.push_back(inProgress);
        }
        if (output.size() == before)
            break;
    }
    for (;;) {
        const std::size_t before = output.size();
        // Every region, not only those with islands left at the top: grown islands deeper down
        // would otherwise never be cut.
        for (Target& region : root.children) {
            CPolyline inProgress;
            CPolyline last;
            LinkIslands(region, inProgress, last, output);
            if (inProgress.Size() > 0)
                output.push_back(inProgress);
        }
        if (output.size() == before)
            break;
    }
}

// Flips contours and islands alike, so the two keep running in opposite directions.
void PointPocket::ReverseDirection(Target& target)
{
    for (Target& child : target.children)
        ReverseDirection(child);
    target.contour.Reverse();
    for (CPolyline& island : target.islands)
        island.Reverse();
}

} // namespace cam
