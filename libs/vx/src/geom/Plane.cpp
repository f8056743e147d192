/*
 * Classifies points and triangles against planes, keeps a facet's stored normal in step with its
 * corners, and cuts triangles, segments and lines. Most plane tests rest on the sign of N·(x − P),
 * with small values snapped to zero so that later branches can compare exactly. Facets hold float
 * corners that are widened to double for the cuts. The triangle cut sorts the three signs into
 * cases and hands each crossing edge to the plane's own segment routine, while line and segment
 * distances are delegated to the vx functions.
 */
#include "geom/Plane.h"
#include "base/require.h"

#include "geom/Intersections.h"
#include "geom/Transform.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <type_traits>

// A field or virtual function added to CFace stops the build here: three corners and a normal must
// fill the struct with no gap.
static_assert(sizeof(CFace) == 4 * sizeof(Pointf) && std::is_standard_layout<CFace>::value,
              "faces are read as packed float arrays");

namespace {

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The cut's diagnostics go to standard output without a flush: it runs per triangle when meshes
// are sliced.
void Diagnostic(const char* text)
{
    std::fputs(text, stdout);
}

// Both the face constructor and TriangleNormal: (v_i − v_k) × (v_j − v_k) in double, unit length
// unless degenerate.
Pointf IndexedNormal(int64_t i, int64_t j, int64_t k, const std::vector<Point>& v)
{
    VX_REQUIRE(i >= 0 && j >= 0 && k >= 0 && size_t(i) < v.size() && size_t(j) < v.size() &&
                   size_t(k) < v.size(),
               "face corner index out of range");
    // Normalize, unlike MakeUnit, does not throw at length zero, so collinear corners yield a zero
    // normal. Corners (1,0,0), (0,1,0), (0,0,0) in the order i, j, k give (0,0,1).
    Point n = (v[i] - v[k]).Cross(v[j] - v[k]);
    n.Normalize();
    return Pointf(n);
}

} // namespace

Plane::Plane(double a, double b, double c, double d)
{
    const double len = std::sqrt(a * a + b * b + c * c);
    if (len == 0.0)
        return;
    // Dividing by the length makes N a unit vector and moves P to the plane's nearest point to the
    // origin: 2z − 10 = 0 has length 2, so N = (0,0,1) and P = (0,0,5).
    N = Point(a, b, c) / len;
    P = N * (-d / len);
}

double Plane::Distance(const Point& x) const
{
    // The division makes this a true distance even when N was set to a non-unit vector. A zero N
    // gives NaN.
    return std::fabs(Dot(N, x - P)) / N.Length();
}

bool Plane::IsOnOrAbove(const Point& x) const
{
    if (Distance(x) < vx::kPointTolerance)
        return true;
    // Reached for points beyond the tolerance, or when Distance is NaN. With the zero plane s is
    // 0, so finite points count as both above and below.
    double s = Dot(N, x - P);
    if (std::fabs(s) <= vx::kDegenerateTolerance)
        s = 0.0;
    return s >= 0.0;
}

bool Plane::IsOnOrBelow(const Point& x) const
{
    if (Distance(x) < vx::kPointTolerance)
        return true;
    double s = Dot(N, x - P);
    if (std::fabs(s) <= vx::kDegenerateTolerance)
        s = 0.0;
    return s <= 0.0;
}

bool Plane::AllOnOrAbove(const CFace& f) const
{
    // Testing the corners is enough: a triangle is convex, so it lies on one side when its corners
    // do.
    return IsOnOrAbove(Point(f.p1)) && IsOnOrAbove(Point(f.p2)) && IsOnOrAbove(Point(f.p3));
}

bool Plane::AllOnOrBelow(const CFace& f) const
{
    return IsOnOrBelow(Point(f.p1)) && IsOnOrBelow(Point(f.p2)) && IsOnOrBelow(Point(f.p3));
}

int Plane::Side(const Point& x) const
{
    // s is the distance multiplied by the length of N, so the tolerance is a distance only for a
    // unit normal.
    const double s = Dot(N, x - P);
    if (std::fabs(s) < vx::kDegenerateTolerance)
        return 0;
    return s > 0.0 ? 1 : -1;
}

// Each plane i is N_i·X = e_i with e_i = N_i·P_i; the solution is
// (e1·(N2 × N3) + e2·(N3 × N1) + e3·(N1 × N2)) / (N1·(N2 × N3)).
bool Plane::Intersect3(const Plane& p2, const Plane& p3, Point& out) const
{
    const Point n23 = p2.N.Cross(p3.N);
    const double x = Dot(N, n23);
    // Only an exact zero is refused. For the planes x = 1, y = 2, z = 3 the divisor is 1 and the
    // sum is (1,0,0)·1 + (0,1,0)·2 + (0,0,1)·3 = (1,2,3).
    if (x == 0.0)
        return false;
    const double e1 = Dot(N, P), e2 = Dot(p2.N, p2.P), e3 = Dot(p3.N, p3.P);
    out = (n23 * e1 + p3.N.Cross(N) * e2 + N.Cross(p2.N) * e3) / x;
    return true;
}

int Plane::IntersectSegment(const Point& a, const Point& b, Point& out) const
{
    const Point dir = b - a;
    const double d = Dot(N, dir);
    const double c = Dot(N, a) - Dot(N, P);
    if (std::fabs(d) < vx::kDegenerateTolerance)
        return std::fabs(c) < vx::kDegenerateTolerance ? 2 : 0;
    // The parameter is not clamped, so the point may lie outside a-b. For the plane z = 0, a at z
    // = −1 and b at z = 3 give d = 4, c = −1 and a parameter of 0.25.
    out = a + dir * (-c / d);
    return 1;
}

std::ostream& operator<<(std::ostream& os, const Plane& plane)
{
    return os << "Plane: N:" << plane.N << " P:" << plane.P;
}

CFace::CFace(int64_t i, int64_t j, int64_t k, const std::vector<Point>& v)
    : p1(v[i]), p2(v[j]), p3(v[k]), normal(IndexedNormal(i, j, k, v))
{}

void CFace::GetPoints(Pointf& a, Pointf& b, Pointf& c) const
{
    a = p1;
    b = p2;
    c = p3;
}

bool CFace::CheckOrder() const
{
    const Pointf cross = (p1 - p3).Cross(p2 - p3);
    const float dot = cross.x * normal.x + cross.y * normal.y + cross.z * normal.z;
    // This is the cosine between the winding's cross product and the stored normal, so neither has
    // to be of unit length.
    const double v = double(dot) / (cross.Length() * normal.Length());
    return v > 0.0; // a degenerate face gives NaN, which is not in order
}

void CFace::FixOrder()
{
    // Exchanging the two corners negates (p1 − p3) × (p2 − p3) while the stored normal stays as
    // the reference. A degenerate face is swapped too, and still fails CheckOrder afterwards.
    if (!CheckOrder())
        std::swap(p1, p2);
}

void CFace::Transform(const vx::Transform3d& t, bool forward)
{
    VX_REQUIRE(CheckOrder(), "Bad CFace order in CFace2::Transform");
    if (forward) {
        p1 = t.Apply(p1);
        p2 = t.Apply(p2);
        p3 = t.Apply(p3);
    } else {
        p1 = t.ToLocal(p1);
        p2 = t.ToLocal(p2);
        p3 = t.ToLocal(p3);
    }
    // The normal is rebuilt from the winding, not mapped, which is why the corners must agree with
    // it beforehand. The length test keeps MakeUnit from throwing on a zero product.
    normal = (p1 - p3).Cross(p2 - p3);
    if (normal.Length() > vx::kPointTolerance)
        normal.MakeUnit();
}

void CFace::Scale(float factor)
{
    // The cross product grows with the square of the factor, so even a negative factor leaves
    // winding and normal in agreement.
    p1 *= factor;
    p2 *= factor;
    p3 *= factor;
}

bool CFace::IsValid() const
{
    if (p1.Distance(p2) < vx::kPointTolerance || p2.Distance(p3) < vx::kPointTolerance ||
        p3.Distance(p1) < vx::kPointTolerance)
        return false;
    // Catches corners that are well apart but collinear, which the edge test lets through.
    const Pointf cross = (p1 - p3).Cross(p2 - p3);
    return !(cross.x == 0.0f && cross.y == 0.0f && cross.z == 0.0f);
}

void CFace::ComputeNormal()
{
    const Point cross = Point(p1 - p3).Cross(Point(p2 - p3));
    Pointf n(cross);
    // The length compared is twice the triangle's area: perpendicular edges of 3 and 4 give 12.
    // Below the limit the old normal is kept, whereas Transform has already overwritten it by
    // then.
    if (n.Length() > vx::kPointTolerance) {
        n.MakeUnit();
        normal = n;
    }
}

void CFace::GetBounds(Point& min, Point& max) const
{
    const Point a(p1), b(p2), c(p3);
    // fmin and fmax ignore a NaN when the other argument is a number, so one bad corner does not
    // spoil the box.
    min = Point(std::fmin(a.x, std::fmin(b.x, c.x)), std::fmin(a.y, std::fmin(b.y, c.y)),
                std::fmin(a.z, std::fmin(b.z, c.z)));
    max = Point(std::fmax(a.x, std::fmax(b.x, c.x)), std::fmax(a.y, std::fmax(b.y, c.y)),
                std::fmax(a.z, std::fmax(b.z, c.z)));
}

int IntersectTrianglePlane(const Plane& plane, const CFace& face, Point& out1, Point& out2)
{
    const Point p1(face.p1), p2(face.p2), p3(face.p3);
    VX_REQUIRE(p1 != p2 && p1 != p3 && p2 != p3, "a face needs three distinct corners");

    // Snapping near-zero values here lets the cases below test for a corner on the plane with an
    // exact == 0.
    double s1 = Dot(plane.N, p1 - plane.P), s2 = Dot(plane.N, p2 - plane.P), s3 = Dot(plane.N, p3 - plane.P);
    for (double* s : {&s1, &s2, &s3})
        if (std::fabs(*s) <= vx::kDegenerateTolerance)
            *s = 0.0;

    if ((s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0))
        return 0;
    // A sum of absolute values is zero only when each one is, so this means all three corners lie
    // on the plane.
    if (std::fabs(s1) + std::fabs(s2) + std::fabs(s3) == 0.0) {
        Diagnostic("COPLANAR\n");
        return 3;
    }

    auto cut = [&plane](const Point& a, const Point& b, Point& out) {
        const int n = plane.IntersectSegment(a, b, out);
        (void)n;
        // The callers pass only edges whose ends are strictly on opposite sides. Each end is
        // beyond the tolerance, so their difference exceeds twice that and the edge cannot count
        // as parallel.
        VX_REQUIRE(n == 1, "one corner expected");
    };
    auto opposite = [](double a, double b, double c) { // a strictly opposite b and c
        return (a > 0 && b < 0 && c < 0) || (a < 0 && b > 0 && c > 0);
    };
    auto sameSide = [](double a, double b) { return (a > 0 && b > 0) || (a < 0 && b < 0); };
    auto oppositeSides = [](double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); };

    // One corner on each side of the plane and none on it.
    if (opposite(s3, s1, s2)) {
        // Cuts run from the paired corners towards the lone one. With the plane z = 0, p1 =
        // (0,0,−1), p2 = (4,0,−1) and p3 = (0,0,3), out1 is (0,0,0) and out2 is (3,0,0).
        cut(p1, p3, out1);
        cut(p2, p3, out2);
        return 2;
    }
    if (opposite(s1, s2, s3)) {
        cut(p2, p1, out1);
        cut(p3, p1, out2);
        return 2;
    }
    if (opposite(s2, s1, s3)) {
        cut(p1, p2, out1);
        cut(p3, p2, out2);
        return 2;
    }

    // One corner touches, the other two on one side.
    if (s1 == 0 && sameSide(s2, s3)) {
        // A single contact leaves out2 unwritten, so callers must go by the returned count.
        out1 = p1;
        return 1;
    }
    if (s2 == 0 && sameSide(s1, s3)) {
        out1 = p2;
        return 1;
    }
    if (s3 == 0 && sameSide(s1, s2)) {
        out1 = p3;
        return 1;
    }

    // One corner on the plane, the edge opposite to it crosses.
    if (s1 == 0 && oppositeSides(s2, s3)) {
        out1 = p1;
        cut(p3, p2, out2);
        Diagnostic("P");
        return 2;
    }
    if (s2 == 0 && oppositeSides(s1, s3)) {
        out1 = p2;
        cut(p1, p3, out2);
        Diagnostic("P");
        return 2;
    }
    if (s3 == 0 && oppositeSides(s1, s2)) {
        out1 = p3;
        cut(p1, p2, out2);
        Diagnostic("P");
        return 2;
    }

    // An edge lies in the plane.
    if (s1 == 0 && s2 == 0) {
        // The third corner is off the plane here, because the coplanar case has already returned.
        out1 = p1;
        out2 = p2;
        Diagnostic("E");
        return 2;
    }
    if (s2 == 0 && s3 == 0) {
        out1 = p2;
        out2 = p3;
        Diagnostic("E");
        return 2;
    }
    if (s1 == 0 && s3 == 0) {
        out1 = p1;
        out2 = p3;
        Diagnostic("E");
        return 2;
    }

    Diagnostic("ERR"); // only reachable with NaN coordinates
    return 0;
}

bool IntersectSegmentFace(const CFace& face, const Point& a, const Point& b, Point& out)
{
    const Point p1(face.p1), p2(face.p2), p3(face.p3), n(face.normal);
    const Point u = p2 - p1, v = p3 - p1, dir = b - a, w0 = a - p1;
    const double bn = Dot(n, dir);
    if (std::fabs(bn) < vx::kDegenerateTolerance)
        return false;
    // The length of n cancels in this ratio, so the stored normal need not be a unit vector; its
    // direction does fix the plane being tested.
    const double r = -Dot(n, w0) / bn;
    if (r < -0.0001 || r > 1.0001)
        return false;
    const Point hit = a + dir * r;
    out = hit;

    // Barycentric coordinates (s, t) of the hit in the basis u, v.
    const double uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v);
    const Point w = hit - p1;
    const double wu = Dot(w, u), wv = Dot(w, v);
    const double den = uv * uv - uu * vv;
    // Solves hit = p1 + s·u + t·v by Cramer's rule. With u = (1,0,0), v = (0,1,0) and w =
    // (0.25,0.5,0), den is −1, s = 0.25 and t = 0.5, which is inside since s + t is 0.75.
    const double s = (uv * wv - vv * wu) / den;
    if (s < -0.0001 || s > 1.0001)
        return false;
    const double t = (uv * wu - uu * wv) / den;
    // When den is exactly zero, s and t become infinite or NaN and the comparisons fail, so
    // collinear corners report no hit.
    return t >= -0.0001 && s + t <= 1.0001;
}

bool ClosestPointOfLines(const Point& a, const Point& b, const Point& c, const Point& d, Point& out)
{
    double mua = 0, mub = 0;
    // The parameters are dropped, so the caller is not told whether the point lies between a and
    // b.
    return vx::IntersectLines3d(a, b, c, d, out, mua, mub);
}

double DistanceToSegment(const Point& a, const Point& b, const Point& p)
{
    // Point's == is tolerant, so a very short segment is treated as a point too. This keeps zero
    // length, which gives NaN, away from the call below.
    if (a == b)
        return p.Distance(a);
    return vx::NearestPointOnSegment(a, b, p);
}

Pointf TriangleNormal(int64_t i, int64_t j, int64_t k, const std::vector<Point>& vertices)
{
    return IndexedNormal(i, j, k, vertices);
}

vx::Bounds GetFacesBounds(const std::vector<CFace>& faces)
{
    vx::Bounds b;
    for (const CFace& f : faces) {
        // Only the corners are positions; the normal is a direction and must stay out of the box.
        b.Include(Point(f.p1));
        b.Include(Point(f.p2));
        b.Include(Point(f.p3));
    }
    return b;
}
