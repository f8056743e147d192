/*
 * Works out ring orientation, bounding boxes and nesting, and turns ring sets into text and back.
 * Orientation is computed on first demand and kept in the contour, and reversing flips the kept
 * answer. The nesting step relies on it: rings are first turned counter-clockwise so that an
 * edge's direction tells whether it bounds its ring from below or above. A left-to-right sweep
 * then looks beneath the start of each ring for its parent. The text reader drops repeated points
 * that the writer would output as they stand.
 */
#include "poly/poly.h"

#include "base/require.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

namespace vx {

Contour::Contour(const CPolyline2d& polyline) : points(polyline.GetPoints()) {}

Contour::Contour(const std::vector<Point2d>& pts) : points(pts) {}

Segment2d Contour::segment(std::size_t p) const
{
    VX_REQUIRE(!points.empty(), "Contour::segment: points is empty");
    VX_REQUIRE(p < points.size(), "Contour::segment: Invalid vertex index");
    // The index wraps at the end: with 4 points, p = 3 gives the segment from point 3 to point 0.
    return {points[p], points[p + 1 == points.size() ? 0 : p + 1]};
}

bool Contour::IsCounterClockwise() const
{
    if (!m_orientationKnown) {
        double sum = 0.0;
        const std::size_t n = points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point2d& a = points[i];
            const Point2d& b = points[i + 1 == n ? 0 : i + 1];
            // This adds up twice the signed area: the square (0,0), (1,0), (1,1), (0,1) gives 0 +
            // 1 + 1 + 0 = 2, and the opposite order gives -2.
            sum += a.x * b.y - b.x * a.y;
        }
        // A sum of zero, as for an empty ring, counts as counter-clockwise.
        m_ccw = sum >= 0.0;
        m_orientationKnown = true;
    }
    return m_ccw;
}

void Contour::Reverse()
{
    std::reverse(points.begin(), points.end());
    // Reversal negates the shoelace sum, so a known answer is flipped, not recomputed. If none is
    // known yet, the flip is harmless because the first query overwrites the flag.
    m_ccw = !m_ccw;
}

void Contour::SetCounterClockwise()
{
    if (!IsCounterClockwise())
        Reverse();
}

void Contour::SetClockwise()
{
    if (IsCounterClockwise())
        Reverse();
}

namespace {

void StartBox(Point2d& min, Point2d& max)
{
    const double big = std::numeric_limits<double>::max();
    min = {big, big};
    max = {-big, -big};
}

void GrowBox(const std::vector<Point2d>& points, Point2d& min, Point2d& max)
{
    for (const Point2d& p : points) {
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
    }
}

} // namespace

void Contour::BoundingBox(Point2d& min, Point2d& max) const
{
    StartBox(min, max);
    GrowBox(points, min, max);
}

std::size_t ContourSet::VertexCount() const
{
    std::size_t n = 0;
    for (const Contour& c : contours)
        n += c.Size();
    return n;
}

void ContourSet::BoundingBox(Point2d& min, Point2d& max) const
{
    // Started once for the whole set, so that each ring widens the same box.
    StartBox(min, max);
    for (const Contour& c : contours)
        GrowBox(c.points, min, max);
}

void ContourSet::AssignHoles()
{
    if (contours.size() < 2) {
        if (!contours.empty())
            contours.front().SetCounterClockwise();
        return;
    }
    // With this orientation, lower edges run left to right and upper edges right to left, which is
    // what inOut records below.
    for (Contour& c : contours)
        c.SetCounterClockwise();

    // A ring's parent is found from the segment just below its leftmost point: the lower edge of
    // a ring (inOut false) has that ring around the point, the upper edge of a hole (inOut true)
    // has the hole's parent around it. Vertical segments never decide and are left out.
    std::deque<SweepEndpoint> store;
    std::vector<SweepEndpoint*> order;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const Contour& c = contours[i];
        for (std::size_t p = 0; p < c.Size(); ++p) {
            const Segment2d s = c.segment(p);
            if (s.begin.x == s.end.x)
                continue;
            const bool forward = s.begin.x < s.end.x;
            // Growing a deque at its end leaves references to its elements valid, so the pointers
            // kept in other and order survive later additions.
            SweepEndpoint& a = store.emplace_back();
            SweepEndpoint& b = store.emplace_back();
            a.point = s.begin;
            b.point = s.end;
            a.left = forward;
            b.left = !forward;
            a.contourId = b.contourId = std::int32_t(i);
            a.other = &b;
            b.other = &a;
            (forward ? a : b).inOut = !forward;
            order.push_back(&a);
            order.push_back(&b);
        }
    }
    const EndpointOrder after;
    // EndpointOrder is true when its first argument comes later, so the arguments are swapped to
    // sort from first to last.
    std::sort(order.begin(), order.end(),
              [&after](const SweepEndpoint* x, const SweepEndpoint* y) { return after(y, x); });

    StatusLine status(StatusOrder{true});
    std::vector<bool> processed(contours.size(), false);
    std::vector<std::int64_t> parentOf(contours.size(), -1);
    std::size_t done = 0;
    for (SweepEndpoint* e : order) {
        if (done == contours.size())
            break;
        if (!e->left) {
            SweepEndpoint* l = e->other;
            // A segment refused as a duplicate was never inserted and has no valid statusPos to
            // erase.
            if (l->inStatus) {
                status.erase(l->statusPos);
                l->inStatus = false;
            }
            continue;
        }
        auto [pos, inserted] = status.insert(e);
        // A segment equal to one already there takes no part, and never removes the other.
        if (!inserted)
            continue;
        e->statusPos = pos;
        e->inStatus = true;
        const auto c = std::size_t(e->contourId);
        // Only a ring's first inserted segment, the one at its leftmost end, decides the parent.
        if (processed[c])
            continue;
        processed[c] = true;
        ++done;
        if (pos == status.begin())
            continue;
        // Take an outer square from 0 to 10 with a hole from 2 to 4 in x and y: beneath the hole
        // lies the square's bottom edge, so the square is the parent. For a second hole above the
        // first, the edge beneath is the first hole's top, and the square comes from parentOf.
        const SweepEndpoint* below = *std::prev(pos);
        std::int64_t parent = -1;
        if (!below->inOut)
            parent = below->contourId;
        else if (parentOf[std::size_t(below->contourId)] >= 0)
            parent = parentOf[std::size_t(below->contourId)];
        if (parent < 0)
            continue;
        parentOf[c] = parent;
        Contour& hole = contours[c];
        Contour& outer = contours[std::size_t(parent)];
        hole.SetExternal(false);
        outer.AddHole(std::uint32_t(c));
        // The parent entered the sweep earlier, so its direction is already final. Directions
        // therefore alternate with depth: a ring inside a hole turns counter-clockwise again.
        if (outer.IsCounterClockwise())
            hole.SetClockwise();
        else
            hole.SetCounterClockwise();
    }
}

void ContourSet::Write(std::ostream& os) const
{
    os << contours.size() << '\n';
    for (const Contour& c : contours) {
        os << c.Size() << " 1\n";
        // Coordinates are written with whatever precision the stream is set to.
        for (const Point2d& p : c.points)
            os << '\t' << p.x << ' ' << p.y << '\n';
    }
}

std::string ContourSet::ToText() const
{
    std::ostringstream os;
    Write(os);
    return os.str();
}

bool ContourSet::Read(std::istream& is)
{
    contours.clear();
    long long count = 0;
    if (!(is >> count))
        return false;
    // Counts come from the data: nothing is sized from them, and running out of points ends the
    // read instead of a loop over a huge count.
    for (long long k = 0; k < count; ++k) {
        long long npoints = 0, unused = 0;
        if (!(is >> npoints >> unused))
            return false;
        // The ring is built locally, so one cut short by missing data never reaches contours.
        Contour c;
        for (long long i = 0; i < npoints; ++i) {
            Point2d p;
            if (!(is >> p.x >> p.y))
                return false;
            if (!c.points.empty() && c.points.back().IsIdentical(p))
                continue;
            c.points.push_back(p);
        }
        if (c.points.size() > 1 && c.points.back().IsIdentical(c.points.front()))
            c.points.pop_back();
        // The size is tested after the repeats are gone: A, B, A shrinks to A, B and is skipped. A
        // negative point count also ends here, with no points.
        if (c.points.size() >= 3)
            contours.push_back(std::move(c));
    }
    return true;
}

bool ContourSet::FromText(const std::string& text)
{
    std::istringstream is(text);
    return Read(is);
}

} // namespace vx
