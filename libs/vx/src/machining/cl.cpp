/*
 * Geometry behind cutter location work: points, lines and triangles answer whether they lie near
 * an XY position or overlap an XY box, and a linked list collects the resulting points. Lines and
 * triangles sort their corners by height when built, and equality relies on that order. The box
 * tests share the region helpers at the top, while three separate functions decide whether a point
 * is inside a triangle. The list owns its nodes but not the points; these belong to an arena or
 * are released through FreePoints.
 */
#include "machining/cl.h"

#include "base/ArenaAllocator.h"
#include "geom/Intersections.h"
#include "geom/polyline/Polyline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace vx {

namespace {

// Projects q onto the segment and clamps t to its ends. For a = (0, 0), b = (10, 0), q = (12, 3),
// t falls from 1.2 to 1 and the result is 4 + 9 = 13. The 1e-5 floor avoids a division by zero
// when the segment is a single point in XY; t is then 0 and the distance is taken to a.
double SegmentDistanceSquaredXY(const Point2d& q, const Pointf& a, const Pointf& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / std::max(dx * dx + dy * dy, 1e-5);
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
    return ex * ex + ey * ey;
}

bool InBox(const Pointf& p, const Point2d& min, const Point2d& max)
{
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
}

// 3 x 3 region code: bottom row 1 2 4, middle 8 16 32, top 64 128 256.
int RegionCode(const Pointf& p, const Point2d& min, const Point2d& max)
{
    // A coordinate on the border counts as the middle, so code 16 means inside or on the edge of
    // the box, as in InBox.
    const int col = p.x < min.x ? 0 : (p.x > max.x ? 2 : 1);
    const int row = p.y < min.y ? 0 : (p.y > max.y ? 2 : 1);
    return 1 << (row * 3 + col);
}

constexpr int kLeftColumn = 1 | 8 | 64;
constexpr int kRightColumn = 4 | 32 | 256;
constexpr int kBottomRow = 1 | 2 | 4;
constexpr int kTopRow = 64 | 128 | 256;

// Takes region codes joined by OR and tells whether all of them lie in one outer column or row. 1
// | 64 is within the left column; 2 | 8 fits no band.
bool InOneOuterBand(int codes)
{
    return (codes & ~kLeftColumn) == 0 || (codes & ~kRightColumn) == 0 || (codes & ~kBottomRow) == 0 ||
           (codes & ~kTopRow) == 0;
}

bool Covers(double a, double b, double v)
{
    return std::min(a, b) <= v && v <= std::max(a, b);
}

} // namespace

// Leaves both objects with the same normal, the one with the larger z; on a tie b's is used.
void cl_object::KeepUpperNormal(cl_object& a, cl_object& b)
{
    if (a.normal.z > b.normal.z)
        b.normal = a.normal;
    else
        a.normal = b.normal;
}

bool cl_obj_point::Equals(const cl_object& other) const
{
    const cl_obj_point* o = other.AsPoint();
    return o && o->pos == pos;
}

bool cl_obj_point::NearXY(const Point2d& q, double tol) const
{
    const double dx = q.x - pos.x, dy = q.y - pos.y;
    // The floor applies to the square, so even a zero tolerance accepts points up to 1e-4 away.
    return dx * dx + dy * dy <= std::max(tol * tol, 1e-8);
}

bool cl_obj_point::OverlapsBox(const Point2d& min, const Point2d& max) const
{
    return InBox(pos, min, max);
}

cl_line::cl_line(const Point& a, const Point& b, const Point& normalVector, double tol)
    : cl_object(normalVector), p0(a), p1(b), length(static_cast<float>(a.Distance(b)))
{
    // From here on p0 is the lower end, so dir never points down. Swapping does not affect the
    // length already taken.
    if (p0.z > p1.z)
        std::swap(p0, p1);
    dir = p1 - p0;
    // Must come before the division by length. The thrown value is a string literal, so only a
    // handler for const char* or a catch-all receives it.
    if (length == 0.0f)
        throw "vx::cl_line::cl_line() length is zero";
    dir = dir / length;
    if (tol >= std::fabs(dir.z))
        flags |= kHorizontal;
    // dir has unit length here, so tol bounds its XY components directly. A vertical line gets no
    // slope, since its XY run would be a divisor near zero. From (0, 0, 0) to (3, 0, 4), dir is
    // (0.6, 0, 0.8) and the slope 0.8 / 0.6 = 1.33.
    if (tol >= std::fabs(dir.x) && tol >= std::fabs(dir.y))
        flags |= kVertical;
    else
        slope = dir.z / std::sqrt(dir.x * dir.x + dir.y * dir.y);
}

bool cl_line::Equals(const cl_object& other) const
{
    const cl_line* o = other.AsLine();
    // Ends are compared in stored order. The constructor sorts them by z, so direction does not
    // matter unless both heights are equal; then the given order counts.
    return o && o->p0 == p0 && o->p1 == p1;
}

bool cl_line::NearXY(const Point2d& q, double tol) const
{
    // Here the floor applies to the distance itself, 1e-8, not to its square as in the point and
    // triangle tests.
    const double t = std::max(tol, 1e-8);
    return SegmentDistanceSquaredXY(q, p0, p1) <= t * t;
}

bool cl_line::OverlapsBox(const Point2d& min, const Point2d& max) const
{
    if (InBox(p0, min, max) || InBox(p1, min, max))
        return true;
    // With both ends outside, the line can only overlap the box by crossing its outline, so the
    // four edges are tried in turn; the modulo closes the loop back to min.
    const Point2d a(p0.x, p0.y), b(p1.x, p1.y);
    const Point2d corners[4] = {min, Point2d(max.x, min.y), max, Point2d(min.x, max.y)};
    for (int i = 0; i < 4; ++i) {
        Point2d hit;
        double mua = 0.0, mub = 0.0;
        if (IntersectSegments2d(a, b, corners[i], corners[(i + 1) % 4], hit, &mua, &mub) && mua >= 0.0 &&
            mua <= 1.0 && mub >= 0.0 && mub <= 1.0)
            return true;
    }
    return false;
}

cl_triangle::cl_triangle(const Point& a, const Point& b, const Point& c)
    : cl_object(Point(0.0, 0.0, 0.0)), p0(a), p1(b), p2(c)
{
    // Three exchanges sort the corners by height: z of 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3.
    // This may reverse the winding, which is why the normal is turned upwards afterwards.
    if (p0.z > p1.z)
        std::swap(p0, p1);
    if (p0.z > p2.z)
        std::swap(p0, p2);
    if (p1.z > p2.z)
        std::swap(p1, p2);
    normal = (p0 - p1).Cross(p2 - p1);
    normal.Normalize();
    if (normal.z < 0.0f)
        normal = normal * -1.0;
    const double nz = normal.z;
    if (nz > 0.99999999 && nz < 1.00000001)
        flags |= kHorizontal;
    else if (nz > -1e-8 && nz < 1e-8)
        flags |= kVertical;
    else if (std::fabs(double(p0.z) - p2.z) < 1e-8) {
        flags |= kHorizontal;
        normal = Pointf(0.0f, 0.0f, 1.0f);
    }
}

bool cl_triangle::Equals(const cl_object& other) const
{
    const cl_triangle* o = other.AsTriangle();
    return o && o->p0 == p0 && o->p1 == p1 && o->p2 == p2;
}

bool cl_triangle::NearXY(const Point2d& q, double tol) const
{
    const double t = std::max(tol * tol, 1e-8);
    // The edges come first because they also accept points outside the triangle but within the
    // tolerance.
    if (SegmentDistanceSquaredXY(q, p0, p1) <= t || SegmentDistanceSquaredXY(q, p1, p2) <= t ||
        SegmentDistanceSquaredXY(q, p2, p0) <= t)
        return true;
    return InsideTriangleXY(Point(q, 0.0), Point(p0), Point(p1), Point(p2));
}

bool cl_triangle::OverlapsBox(const Point2d& min, const Point2d& max) const
{
    const Pointf* v[3] = {&p0, &p1, &p2};
    int code[3];
    for (int i = 0; i < 3; ++i) {
        code[i] = RegionCode(*v[i], min, max);
        if (code[i] == 16)
            return true;
    }
    for (int i = 0; i < 3; ++i) {
        // One end left and one right of the box, both within its height (8 | 32), or the same from
        // bottom to top (2 | 128): such an edge must cut through the box.
        const int pair = code[i] | code[(i + 1) % 3];
        if (pair == (8 | 32) || pair == (2 | 128))
            return true;
    }
    // All corners beyond one side of the box: the triangle cannot reach it.
    if (InOneOuterBand(code[0] | code[1] | code[2]))
        return false;
    // Otherwise an edge that leaves its band and spans one of the box's lines; coarse, but every
    // real overlap has such an edge (the candidate search only needs no false negatives).
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (InOneOuterBand(code[i] | code[j]))
            continue;
        // This can accept a near miss. With a box from (0, 0) to (10, 10), the triangle (-8, 5),
        // (5, 14), (-8, 14) passes above the top left corner, at y = 10.5 for x = 0, yet its first
        // edge spans x = 0 and gives true.
        const Pointf& a = *v[i];
        const Pointf& b = *v[j];
        if (std::fabs(double(a.x) - b.x) >= 1e-8 && (Covers(a.x, b.x, min.x) || Covers(a.x, b.x, max.x)))
            return true;
        if (std::fabs(double(a.y) - b.y) >= 1e-8 && (Covers(a.y, b.y, min.y) || Covers(a.y, b.y, max.y)))
            return true;
    }
    return false;
}

// Inside means that the three cross products do not differ in sign, so either winding works and
// points on an edge, where a product is 0, count as inside. The height sort in cl_triangle makes
// this necessary, as it leaves the winding open.
bool InsideTriangleXY(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const double d1 = (b - a).Cross2D(p - a);
    const double d2 = (c - b).Cross2D(p - b);
    const double d3 = (a - c).Cross2D(p - c);
    const bool neg = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
    const bool pos = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
    return !(neg && pos);
}

bool InsideTriangleBarycentricXY(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const double v0x = c.x - a.x, v0y = c.y - a.y, v1x = b.x - a.x, v1y = b.y - a.y;
    const double v2x = p.x - a.x, v2y = p.y - a.y;
    const double d00 = v0x * v0x + v0y * v0y, d01 = v0x * v1x + v0y * v1y, d02 = v0x * v2x + v0y * v2y;
    const double d11 = v1x * v1x + v1y * v1y, d12 = v1x * v2x + v1y * v2y;
    // den is 0 when the corners are collinear in XY; such a triangle contains nothing here. u is
    // the weight of c and v that of b: for (0, 0), (4, 0), (0, 4) and p = (1, 1) both are 64 / 256
    // = 0.25.
    const double den = d00 * d11 - d01 * d01;
    if (den == 0.0)
        return false;
    const double u = (d11 * d02 - d01 * d12) / den;
    const double v = (d00 * d12 - d01 * d02) / den;
    return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
}

bool InsideTriangleExactXY(const Point& p, const Point& a, const Point& b, const Point& c)
{
    // Scaled to 1e-8 mm steps; products fit in 128 bits.
    auto q = [](double v) { return static_cast<__int128>(static_cast<long long>(v * 1e8)); };
    auto cross = [&](const Point& o, const Point& e, const Point& r) {
        return (q(e.x) - q(o.x)) * (q(r.y) - q(o.y)) - (q(e.y) - q(o.y)) * (q(r.x) - q(o.x));
    };
    const __int128 d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// A point on the line through a and b gives a product of 0 and counts as being on either side.
bool SameSideXY(const Point& p, const Point& q, const Point& a, const Point& b)
{
    const Point ab = b - a;
    return ab.Cross2D(p - a) * ab.Cross2D(q - a) >= 0.0;
}

// Passing the list's end node appends. before->prev must be read and relinked before it is
// overwritten, or the predecessor is lost.
cl_point_list::node* cl_point_list::insert(node* before, cl_point* p)
{
    node* n = new node;
    n->value = p;
    n->next = before;
    n->prev = before->prev;
    before->prev->next = n;
    before->prev = n;
    m_size.fetch_add(1);
    return n;
}

void cl_point_list::clear()
{
    // Frees the nodes only; next is saved first because n is gone after the delete.
    node* n = m_head.next;
    while (n != &m_head) {
        node* next = n->next;
        delete n;
        n = next;
    }
    m_head.prev = m_head.next = &m_head;
    m_size.store(0);
}

// The memory belongs to the arena, so such a point must not reach FreePoints, which uses delete.
cl_point* AllocatePoint(ArenaAllocator& arena, const cl_point& p)
{
    return new (arena.allocate(sizeof(cl_point))) cl_point(p);
}

void ToPolyline(const cl_point_list& list, CPolyline& out)
{
    out.Clear();
    out.Reserve(list.size());
    for (auto* n = list.begin(); n != list.end(); n = n->next)
        out.AddPoint(n->value->Position());
}

void ToPolyline(const cl_point_list::node* from, const cl_point_list::node* to, CPolyline& out)
{
    out.Clear();
    // Both ends are included, and from == to gives one point. to must be reachable from from
    // through next before the end node, which is no point to output.
    for (auto* n = from;; n = n->next) {
        out.AddPoint(n->value->Position());
        if (n == to)
            break;
    }
}

void ToVector(const cl_point_list& list, std::vector<cl_point>& out)
{
    out.clear();
    out.reserve(list.size());
    for (auto* n = list.begin(); n != list.end(); n = n->next)
        out.push_back(*n->value);
}

void FreePoints(cl_point_list& list)
{
    // Points go before the nodes that lead to them. Each must come from new and be listed once, or
    // delete would hit it twice.
    for (auto* n = list.begin(); n != list.end(); n = n->next)
        delete n->value;
    list.clear();
}

} // namespace vx
