/*
 * Runs a left-to-right sweep over polygon edges, either to combine two contour sets by a Boolean
 * operation or to list the points where separate contours meet. Every edge becomes two linked
 * endpoints in a queue. A left end puts its edge into the status line, ordered bottom to top, and
 * a right end takes it out. Edges that become neighbours there are tested and split where they
 * meet, which queues new endpoints. For a Boolean, each edge that leaves is kept or dropped by its
 * type and inside flag, and kept edges are chained into closed contours.
 */
#include "poly/poly.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace vx {

namespace {

// Twice the signed area of a, b, c. The sign is read in single precision so that nearly
// collinear points count as collinear.
float SignedArea(const Point2d& a, const Point2d& b, const Point2d& c)
{
    // Positive when c lies to the left of the direction from a to b: (0,0), (2,0) and (1,1) give
    // 2, twice the triangle's area of 1.
    return float((a.x - c.x) * (b.y - c.y) - (b.x - c.x) * (a.y - c.y));
}

// Right ends closer than this leave the status line without a neighbour check: the single
// precision value of 1e-4, as the sweep has always used it.
constexpr double kShortSegment = double(1e-4f);

// Compared with a squared sine, so directions within about 0.018 degrees of each other count as
// parallel whatever the segments' lengths.
constexpr double kParallel = 1e-7;
constexpr double kSnap = 1e-8;

double Dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

double Kross(const Point2d& a, const Point2d& b)
{
    return a.x * b.y - a.y * b.x;
}

// Gives a computed crossing the exact coordinates of a segment end it nearly hits, so that
// CheckPair recognises that end and does not split off a sliver.
Point2d Snap(Point2d p, const Segment2d& s0, const Segment2d& s1)
{
    for (const Point2d* q : {&s0.begin, &s0.end, &s1.begin, &s1.end})
        if (p.Distance(*q) < kSnap)
            p = *q;
    return p;
}

const char* TypeName(EdgeType t)
{
    switch (t) {
    case NORMAL:
        return " (NORMAL) ";
    case NON_CONTRIBUTING:
        return " (NON_CONTRIBUTING) ";
    case SAME_TRANSITION:
        return " (SAME_TRANSITION) ";
    case DIFFERENT_TRANSITION:
        return " (DIFFERENT_TRANSITION) ";
    }
    return " ";
}

} // namespace

// Runs from the left end to the right end whichever end this is; IsAbove depends on that direction
// for its sign.
Segment2d SweepEndpoint::segment() const
{
    return left ? Segment2d{point, other->point} : Segment2d{other->point, point};
}

// True when p lies above the segment, that is, when the segment is below p. For (0,0)-(2,0) and p
// = (1,1) the area is 2, so the answer is true. A point on the line gives false.
bool SweepEndpoint::IsAbove(const Point2d& p) const
{
    const Segment2d s = segment();
    return SignedArea(s.begin, s.end, p) > 0.0f;
}

// Reads the other end, so the endpoint must already be linked.
std::string SweepEndpoint::Describe() const
{
    std::ostringstream os;
    os << " Point: (" << point.x << "," << point.y << ")";
    os << " Other point: (" << other->point.x << "," << other->point.y << ")";
    os << (left ? " (Left) " : " (Right) ");
    os << (inside ? " (Inside) " : " (Outside) ");
    os << (inOut ? " (In-Out) " : " (Out-In) ");
    os << "Type: " << TypeName(type);
    // Any polygon number but SUBJECT prints as clipping, including the per-contour numbers that
    // Compute hands out.
    os << " Polygon: " << (polygon == SUBJECT ? " (SUBJECT)" : " (CLIPPING)");
    return os.str();
}

void SweepEndpoint::Print() const
{
    std::cout << Describe() << std::endl;
}

// True when e1 is to be handled after e2, which puts the leftmost, then lowest, endpoint on top of
// the queue.
bool EndpointOrder::operator()(const SweepEndpoint* e1, const SweepEndpoint* e2) const
{
    if (e1->point.x != e2->point.x)
        return e1->point.x > e2->point.x;
    if (e1->point.y != e2->point.y)
        return e1->point.y > e2->point.y;
    // At a shared point right ends come first, so finished edges leave the status line before new
    // ones enter.
    if (e1->left != e2->left)
        return e1->left;
    // Two ends of the same kind at one point: the lower segment goes first.
    return !e1->IsAbove(e2->other->point);
}

// Orders edges in the status line from bottom to top; true when e1 is below e2. Both arguments are
// left ends.
bool StatusOrder::operator()(const SweepEndpoint* e1, const SweepEndpoint* e2) const
{
    if (e1 == e2)
        return false;
    const Point2d& a = e1->point;
    const Point2d& b = e1->other->point;
    if (SignedArea(a, b, e2->point) == 0.0f && SignedArea(a, b, e2->other->point) == 0.0f) {
        // Collinear edges from one point have no geometric order, so their addresses keep them
        // apart as separate entries.
        if (e1->point.IsIdentical(e2->point))
            return std::less<const SweepEndpoint*>()(e1, e2);
        if (collinearByLeftPoint)
            return e1->point.x < e2->point.x || (e1->point.x == e2->point.x && e1->point.y < e2->point.y);
        return EndpointOrder()(e1, e2);
    }
    // With a common left point only the far ends can tell which edge is lower.
    if (e1->point.IsIdentical(e2->point))
        return e1->IsAbove(e2->other->point);
    // The edge that starts later is tested by its left point against the earlier one, because that
    // point falls within the earlier edge's x range while both are in the status line.
    if (EndpointOrder()(e1, e2))
        return !e2->IsAbove(e1->point);
    return e1->IsAbove(e2->point);
}

// Returns how many points describe the meeting: 0 for none, 1 for a crossing or touch, 2 for the
// ends of a collinear overlap. Only the outputs counted are written. Segment 0 must have length,
// since the collinear case divides by its squared length.
int SegmentCrossing(const Segment2d& s0, const Segment2d& s1, Point2d& first, Point2d& second)
{
    const Point2d& p0 = s0.begin;
    const Point2d d0 = s0.end - s0.begin;
    const Point2d& p1 = s1.begin;
    const Point2d d1 = s1.end - s1.begin;
    const Point2d e = p1 - p0;
    const double kross = Kross(d0, d1);
    const double len0 = Dot(d0, d0);
    const double len1 = Dot(d1, d1);

    // Solves for the fraction along each segment. For (0,0)-(4,0) and (1,-1)-(1,1), kross is 8, s
    // is 2/8 = 0.25 and t is 4/8 = 0.5, so they cross at (1,0). Both fractions must lie in 0 to 1.
    if (kross * kross > kParallel * len0 * len1) {
        const double s = Kross(e, d1) / kross;
        const double t = Kross(e, d0) / kross;
        if (s < 0.0 || s > 1.0 || t < 0.0 || t > 1.0)
            return 0;
        first = Snap(p0 + d0 * s, s0, s1);
        return 1;
    }

    // Parallel segments meet only on a common line: this measures how far segment 1's start strays
    // from segment 0's direction, relative to its distance.
    const double offLine = Kross(e, d0);
    if (offLine * offLine > kParallel * len0 * Dot(e, e))
        return 0;

    // Collinear: the parameters of segment 1's ends along segment 0.
    const double s0p = Dot(d0, e) / len0;
    const double s1p = s0p + Dot(d0, d1) / len0;
    const double smin = std::min(s0p, s1p);
    const double smax = std::max(s0p, s1p);
    if (smin > 1.0 || smax < 0.0)
        return 0;
    // For (0,0)-(4,0) and (3,0)-(6,0) the parameters are 0.75 and 1.5; clamped to segment 0 they
    // give the overlap (3,0) to (4,0).
    if (smax > 0.0 && smin < 1.0) {
        first = Snap(p0 + d0 * std::max(smin, 0.0), s0, s1);
        second = p0 + d0 * std::min(smax, 1.0);
        return 2;
    }
    // Only end-to-end contact is left: smax is 0 at segment 0's start, or smin is 1 at its end.
    first = Snap(smax == 0.0 ? p0 : p0 + d0, s0, s1);
    return 1;
}

// The segment's `from` end meets the chain's first point, or its `to` end the chain's last.
bool ResultChains::LinkOneWay(Chain& chain, const Point2d& from, const Point2d& to)
{
    std::deque<Point2d>& c = chain.points;
    // When both ends meet the chain nothing is added, so a closed chain does not repeat its first
    // point.
    if (from.IsIdentical(c.front())) {
        if (to.IsIdentical(c.back()))
            chain.closed = true;
        else
            c.push_front(to);
        return true;
    }
    if (to.IsIdentical(c.back())) {
        c.push_back(from);
        return true;
    }
    return false;
}

// Kept edges carry no direction along the contour, so both ways round are tried.
bool ResultChains::Link(Chain& chain, const Point2d& begin, const Point2d& end)
{
    return LinkOneWay(chain, begin, end) || LinkOneWay(chain, end, begin);
}

// Tries the four ways two chain ends can meet, reversing `later` where like ends meet, and keeps
// the shared point once. Chain [B,C] with later [B,A] drops its B and takes [A,B] in front, giving
// [A,B,C].
bool ResultChains::Join(Chain& chain, const Chain& later)
{
    std::deque<Point2d>& c = chain.points;
    const std::deque<Point2d>& l = later.points;
    if (l.front().IsIdentical(c.back())) {
        c.insert(c.end(), std::next(l.begin()), l.end());
    } else if (l.back().IsIdentical(c.front())) {
        c.pop_front();
        c.insert(c.begin(), l.begin(), l.end());
    } else if (l.front().IsIdentical(c.front())) {
        c.pop_front();
        c.insert(c.begin(), l.rbegin(), l.rend());
    } else if (l.back().IsIdentical(c.back())) {
        c.pop_back();
        c.insert(c.end(), l.rbegin(), l.rend());
    } else {
        return false;
    }
    return true;
}

// Extends the first open chain the edge touches, or starts a new one.
void ResultChains::AddSegment(const Point2d& begin, const Point2d& end)
{
    for (std::size_t i = 0; i < m_open.size(); ++i) {
        if (!Link(m_open[i], begin, end))
            continue;
        if (m_open[i].closed) {
            m_closed.push_back(std::move(m_open[i]));
            m_open.erase(m_open.begin() + std::ptrdiff_t(i));
            return;
        }
        // The edge may have bridged two chains. Those before i have already refused both of its
        // ends, so only later ones need trying.
        for (std::size_t j = i + 1; j < m_open.size(); ++j) {
            if (Join(m_open[i], m_open[j])) {
                m_open.erase(m_open.begin() + std::ptrdiff_t(j));
                break;
            }
        }
        return;
    }
    Chain chain;
    chain.points = {begin, end};
    m_open.push_back(std::move(chain));
}

// Keeps pointers to both sets, which must outlive the ComputeBoolean call that reads them.
BooleanOp::BooleanOp(const ContourSet& subject, const ContourSet& clipping)
    : m_subject(&subject), m_clipping(&clipping)
{}

// The queue, the status line and the partner links hold the returned address, so m_endpoints must
// never move its elements as it grows.
SweepEndpoint* BooleanOp::NewEndpoint(const Point2d& p, bool left, std::int32_t polygon,
                                      std::int32_t contourId, SweepEndpoint* other, EdgeType type)
{
    SweepEndpoint& e = m_endpoints.emplace_back();
    e.point = p;
    e.left = left;
    e.polygon = polygon;
    e.contourId = contourId;
    e.other = other;
    e.type = type;
    return &e;
}

void BooleanOp::AddSegment(const Segment2d& segment, std::int32_t polygon, std::int32_t contourId)
{
    if (segment.begin.IsIdentical(segment.end))
        return;
    // The partner does not exist yet; it is linked below. Links and left flags must be complete
    // before the pushes, because the queue compares through them.
    SweepEndpoint* a = NewEndpoint(segment.begin, false, polygon, contourId, nullptr, NORMAL);
    SweepEndpoint* b = NewEndpoint(segment.end, false, polygon, contourId, a, NORMAL);
    a->other = b;
    // The left end has the smaller x, or the smaller y on a vertical edge: of (3,1)-(3,5) it is
    // (3,1). This matches EndpointOrder, so it is popped first.
    const bool firstIsLeft = segment.begin.x < segment.end.x ||
                             (segment.begin.x == segment.end.x && segment.end.y > segment.begin.y);
    a->left = firstIsLeft;
    b->left = !firstIsLeft;
    m_queue.push(a);
    m_queue.push(b);
}

// Cuts the edge of left end e at p. The near piece keeps e, and with it its place in the status
// line; the far piece waits in the queue for its own entry. The near piece takes its type from e
// and the far piece from the old right end, so callers set those two types beforehand to mark each
// piece.
void BooleanOp::SplitSegment(SweepEndpoint* e, const Point2d& p)
{
    const EndpointOrder after;
    SweepEndpoint* r = NewEndpoint(p, false, e->polygon, e->contourId, e, e->type);
    SweepEndpoint* l = NewEndpoint(p, true, e->polygon, e->contourId, e->other, e->other->type);
    if (after(l, e->other)) {
        // Rounding put the split point beyond the right end.
        std::cout << "Oops" << std::endl;
        e->other->left = true;
        l->left = false;
    }
    if (after(e, r))
        std::cout << "Oops2" << std::endl;
    // The old right end is reached through e->other, so it is relinked before e gets its new
    // partner.
    e->other->other = l;
    e->other = r;
    m_queue.push(l);
    m_queue.push(r);
}

// Tests two edges that are neighbours in the status line, given by their left ends, records where
// they meet and splits them there.
void BooleanOp::CheckPair(SweepEndpoint* e1, SweepEndpoint* e2)
{
    Point2d ip1, ip2;
    const int n = SegmentCrossing(Segment2d{e1->point, e1->other->point},
                                  Segment2d{e2->point, e2->other->point}, ip1, ip2);
    if (n == 0)
        return;
    m_intersections.push_back({ip1, e1->contourId, e2->contourId});
    if (n == 2)
        m_intersections.push_back({ip2, e1->contourId, e2->contourId});

    if (n == 1) {
        // Edges that share a left or a right end already meet at a vertex, so nothing is cut.
        if (e1->point.IsIdentical(e2->point) || e1->other->point.IsIdentical(e2->other->point))
            return;
        if (!ip1.IsIdentical(e1->point) && !ip1.IsIdentical(e1->other->point))
            SplitSegment(e1, ip1);
        if (!ip1.IsIdentical(e2->point) && !ip1.IsIdentical(e2->other->point))
            SplitSegment(e2, ip1);
        return;
    }
    if (e1->polygon == e2->polygon)
        return;

    // Overlapping segments of the two polygons: one piece of the overlap stays as the edge of
    // both (its type says whether the two polygons agree on the side of it), the other does not
    // count; the rest of each segment is split off.
    const EndpointOrder after;
    // The distinct ends in sweep order, with one null for a shared left or right end. Two entries
    // mean equal edges, three a shared end, four no shared end.
    SweepEndpoint* sorted[4];
    std::size_t count = 0;
    if (e1->point.IsIdentical(e2->point)) {
        sorted[count++] = nullptr;
    } else if (after(e1, e2)) {
        sorted[count++] = e2;
        sorted[count++] = e1;
    } else {
        sorted[count++] = e1;
        sorted[count++] = e2;
    }
    if (e1->other->point.IsIdentical(e2->other->point)) {
        sorted[count++] = nullptr;
    } else if (after(e1->other, e2->other)) {
        sorted[count++] = e2->other;
        sorted[count++] = e1->other;
    } else {
        sorted[count++] = e1->other;
        sorted[count++] = e2->other;
    }
    const EdgeType transition = e1->inOut == e2->inOut ? SAME_TRANSITION : DIFFERENT_TRANSITION;

    if (count == 2) {
        e1->type = e1->other->type = NON_CONTRIBUTING;
        e2->type = e2->other->type = transition;
        return;
    }
    if (count == 3) {
        // The middle entry belongs to the shorter edge, which lies wholly within the longer one.
        // With 0 to 10 and 4 to 10, the longer splits at 4 and its right piece carries the
        // transition; with a shared left end its left piece does.
        sorted[1]->type = sorted[1]->other->type = NON_CONTRIBUTING;
        if (sorted[0]) {
            sorted[0]->other->type = transition;
            SplitSegment(sorted[0], sorted[1]->point);
        } else {
            sorted[2]->other->type = transition;
            SplitSegment(sorted[2]->other, sorted[1]->point);
        }
        return;
    }
    // Partial overlap, say 0 to 6 and 4 to 10: the first splits at 4 and its piece 4 to 6 carries
    // the transition, while the second splits at 6 and its piece 4 to 6 does not count.
    if (sorted[0] != sorted[3]->other) {
        sorted[1]->type = NON_CONTRIBUTING;
        sorted[2]->type = transition;
        SplitSegment(sorted[0], sorted[1]->point);
        SplitSegment(sorted[1], sorted[2]->point);
    } else {
        sorted[1]->type = sorted[1]->other->type = NON_CONTRIBUTING;
        SplitSegment(sorted[0], sorted[1]->point);
        // One edge contains the other. The first split has relinked sorted[3] to the new left end,
        // so this marks the middle piece only, and the second split cuts off the remainder.
        sorted[3]->other->type = transition;
        SplitSegment(sorted[3]->other, sorted[2]->point);
    }
}

SweepEndpoint* BooleanOp::PopEndpoint()
{
    SweepEndpoint* e = m_queue.top();
    m_queue.pop();
    return e;
}

// Inserts a left end and derives its flags from the edge below. inOut tells that going up across
// the edge leaves its own polygon; inside tells that the edge lies within the other polygon.
bool BooleanOp::EnterStatus(SweepEndpoint* e)
{
    auto [pos, inserted] = m_status.insert(e);
    // An equal segment is already there: this one takes no further part, so its right end finds
    // it outside the status line and leaves the other one alone.
    if (!inserted)
        return false;
    e->statusPos = pos;
    e->inStatus = true;

    SweepEndpoint* prev = pos == m_status.begin() ? nullptr : *std::prev(pos);
    if (!prev) {
        e->inside = e->inOut = false;
    } else if (prev->type != NORMAL) {
        // An edge below that is part of an overlap stands with its partner, so the two beneath e
        // are read: one for e's own polygon, giving inOut, the other for inside.
        const auto prevPos = std::prev(pos);
        if (prevPos == m_status.begin()) {
            e->inside = true;
            e->inOut = false;
        } else {
            const SweepEndpoint* sli = *std::prev(prevPos);
            if (prev->polygon == e->polygon) {
                e->inOut = !prev->inOut;
                e->inside = !sli->inOut;
            } else {
                e->inOut = !sli->inOut;
                e->inside = !prev->inOut;
            }
        }
    } else if (e->polygon == prev->polygon) {
        e->inside = prev->inside;
        e->inOut = !prev->inOut;
    } else {
        // Just above prev is inside its polygon unless prev leaves it, and prev being inside e's
        // polygon means e is the way out.
        e->inside = !prev->inOut;
        e->inOut = prev->inside;
    }

    // The flags come first, since CheckPair compares inOut on overlaps.
    const auto next = std::next(pos);
    if (next != m_status.end())
        CheckPair(e, *next);
    // The check above may have split segments but never moves e in the status line.
    if (prev)
        CheckPair(prev, e);
    return true;
}

void BooleanOp::LeaveStatus(SweepEndpoint* l, bool checkNeighbours)
{
    // The stored position avoids a search by StatusOrder, whose answers depend on right ends that
    // splits may have changed. Neighbours are read before the erase invalidates it.
    const auto pos = l->statusPos;
    SweepEndpoint* below = nullptr;
    SweepEndpoint* above = nullptr;
    if (checkNeighbours) {
        if (pos != m_status.begin())
            below = *std::prev(pos);
        if (std::next(pos) != m_status.end())
            above = *std::next(pos);
    }
    m_status.erase(pos);
    l->inStatus = false;
    if (below && above)
        CheckPair(below, above);
}

void BooleanOp::ResetSweep()
{
    m_queue = {};
    m_status.clear();
    m_endpoints.clear();
    m_intersections.clear();
}

// Collects the points where different contours meet, without using the constructor's sets.
// Contours of fewer than two points are removed from the caller's own vectors.
void BooleanOp::Compute(std::vector<Contour>& open, std::vector<Contour>& closed,
                        std::vector<Point2d>& points)
{
    points.clear();
    ResetSweep();
    if (open.empty() && closed.empty())
        return;
    const auto tooShort = [](const Contour& c) { return c.Size() < 2; };
    open.erase(std::remove_if(open.begin(), open.end(), tooShort), open.end());
    closed.erase(std::remove_if(closed.begin(), closed.end(), tooShort), closed.end());

    // Closed contours are numbered first and open ones after them: with 3 closed and 2 open, 0 to
    // 2 and 3 to 4. Each also gets its own polygon number, so CheckPair does not skip overlaps
    // between contours.
    const auto m = std::int32_t(closed.size());
    for (std::int32_t k = 0; k < m; ++k) {
        const Contour& c = closed[std::size_t(k)];
        for (std::size_t p = 0; p < c.Size(); ++p)
            AddSegment(c.segment(p), k + 2, k);
    }
    for (std::size_t k = 0; k < open.size(); ++k) {
        const Contour& c = open[k];
        const auto id = std::int32_t(k) + m;
        // Stops one short, leaving out the segment that would close the contour.
        for (std::size_t p = 0; p + 1 < c.Size(); ++p)
            AddSegment(c.segment(p), id + 2, id);
    }

    while (!m_queue.empty()) {
        SweepEndpoint* e = PopEndpoint();
        if (e->left) {
            EnterStatus(e);
            continue;
        }
        SweepEndpoint* l = e->other;
        if (!l->inStatus)
            continue;
        LeaveStatus(l, e->point.Distance(l->point) >= kShortSegment);
    }

    // Meetings of a contour with itself are left out. A point found by several pair checks is
    // listed more than once.
    for (const Intersection& i : m_intersections)
        if (i.contour0 != i.contour1)
            points.push_back(i.point);
}

// The shortcuts assign result.contours or leave it alone, while the full sweep appends to it, so
// result should come in empty.
void BooleanOp::ComputeBoolean(BooleanOpType operation, ContourSet& result)
{
    ResetSweep();
    const ContourSet& subject = *m_subject;
    const ContourSet& clipping = *m_clipping;

    if (subject.Empty() || clipping.Empty()) {
        const ContourSet& some = subject.Empty() ? clipping : subject;
        if (operation == UNION || operation == XOR)
            result.contours = some.contours;
        else if (operation == DIFFERENCE)
            result.contours = subject.contours;
        return;
    }

    Point2d smin, smax, cmin, cmax;
    subject.BoundingBox(smin, smax);
    clipping.BoundingBox(cmin, cmax);
    // Boxes strictly apart need no sweep: union and XOR take both sets, difference the subject
    // alone. Boxes that merely touch go on.
    if (smin.x > cmax.x || cmin.x > smax.x || smin.y > cmax.y || cmin.y > smax.y) {
        if (operation == INTERSECTION)
            return;
        result.contours = subject.contours;
        if (operation != DIFFERENCE)
            result.contours.insert(result.contours.end(), clipping.contours.begin(), clipping.contours.end());
        return;
    }

    for (const Contour& c : subject.contours)
        for (std::size_t p = 0; p < c.Size(); ++p)
            AddSegment(c.segment(p), SUBJECT, -1);
    for (const Contour& c : clipping.contours)
        for (std::size_t p = 0; p < c.Size(); ++p)
            AddSegment(c.segment(p), CLIPPING, -1);

    ResultChains chains;
    const auto addSegmentOf = [&chains](const SweepEndpoint* r) {
        chains.AddSegment(r->point, r->other->point);
    };
    const double minMaxX = std::min(smax.x, cmax.x);
    while (!m_queue.empty()) {
        SweepEndpoint* e = PopEndpoint();
        // Nothing right of the narrower set can be in the intersection, nor right of the subject
        // in the difference.
        if ((operation == INTERSECTION && e->point.x > minMaxX) ||
            (operation == DIFFERENCE && e->point.x > smax.x))
            break;
        if (operation == UNION && e->point.x > minMaxX) {
            // Past the narrower set only the wider one's edges remain, all of them outside.
            if (!e->left)
                addSegmentOf(e);
            while (!m_queue.empty()) {
                const SweepEndpoint* rest = PopEndpoint();
                if (!rest->left)
                    addSegmentOf(rest);
            }
            break;
        }
        if (e->left) {
            EnterStatus(e);
            continue;
        }
        SweepEndpoint* l = e->other;
        if (!l->inStatus)
            continue;
        // Decided at the right end, when no further split can shorten the edge. The inside flag is
        // read from the left end, where EnterStatus set it.
        bool keep = false;
        switch (e->type) {
        case NORMAL:
            switch (operation) {
            case INTERSECTION:
                keep = l->inside;
                break;
            case UNION:
                keep = !l->inside;
                break;
            case DIFFERENCE:
                // Clipping edges within the subject become the border of the part cut away.
                keep = (e->polygon == SUBJECT && !l->inside) || (e->polygon == CLIPPING && l->inside);
                break;
            case XOR:
                keep = true;
                break;
            }
            break;
        // Both polygons lie on the same side of the edge, so it bounds their union and their
        // intersection; on opposite sides it bounds only the difference.
        case SAME_TRANSITION:
            keep = operation == INTERSECTION || operation == UNION;
            break;
        case DIFFERENT_TRANSITION:
            keep = operation == DIFFERENCE;
            break;
        case NON_CONTRIBUTING:
            break;
        }
        if (keep)
            addSegmentOf(e);
        LeaveStatus(l, true);
    }

    // Chains that never closed are not part of the result.
    for (const ResultChains::Chain& chain : chains.Closed())
        result.contours.emplace_back(std::vector<Point2d>(chain.points.begin(), chain.points.end()));
}

} // namespace vx
