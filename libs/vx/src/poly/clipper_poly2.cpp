/*
 * Polylines are scaled to integer contours by the adapter's ToContour, held in m_paths, and handed
 * to the clipping engine for each Boolean, test, clean-up or offset. What the engine returns is
 * adopted unchanged through FromPaths, while reading back goes through ToPolyline and
 * ToPolyline2d, which can repeat the first point at the end. The containment and equality tests
 * are Booleans too and only ask whether the result has a path. The clean-up factories chain
 * cleaning, simplification and a choice among the pieces, in that order. GetOrientation stands
 * apart: it marks vertices through their Z and reads the relation of two contours from the outline
 * of their union.
 */
#include "poly/clipper_poly2.h"

#include "base/logging.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

using vx::clip::ClipType;
using vx::clip::IntPoint;
using vx::clip::Path;
using vx::clip::Paths;

namespace {

// ClipperLib's usual cleaning distance: just over √2 units, so a vertex one diagonal step off
// its neighbours' line goes.
constexpr double kCleanDistance = 1.415;
// Round joins within a quarter unit.
constexpr double kOffsetArcTolerance = 0.25;
// Handed over with the other options, though Offset asks for round joins; in ClipperLib the limit
// acts on miter joins only.
constexpr double kOffsetMiterLimit = 2.0;
// A middle vertex nearer than this (units) to its neighbours' segment is collinear.
constexpr double kCollinearTolerance = 1e-7;

template <class Polyline> void CloseReadBack(Polyline& out)
{
    if (out.Size() > 2)
        out.AddPoint(out.GetFront());
}

// The operand order matters for Difference, which takes b away from a; Contains relies on this by
// passing its sets swapped.
Paths Run(ClipType type, const clipper_poly2& a, const clipper_poly2& b)
{
    return vx::clip::Boolean(type, a.GetPaths(), b.GetPaths(), vx::clip::FillType::EvenOdd);
}

struct Box
{
    double minX, minY, maxX, maxY;
};

// The path must hold a point, since path[0] seeds all four bounds; OrientationOfPolylines rules
// out empty input first.
Box BoxOf(const Path& path)
{
    Box box{static_cast<double>(path[0].X), static_cast<double>(path[0].Y), static_cast<double>(path[0].X),
            static_cast<double>(path[0].Y)};
    for (const IntPoint& p : path) {
        box.minX = std::min(box.minX, static_cast<double>(p.X));
        box.maxX = std::max(box.maxX, static_cast<double>(p.X));
        box.minY = std::min(box.minY, static_cast<double>(p.Y));
        box.maxY = std::max(box.maxY, static_cast<double>(p.Y));
    }
    return box;
}

// Touching boxes overlap; a box of zero width or height overlaps nothing.
bool Overlap(const Box& a, const Box& b)
{
    // Exact comparison is enough here because the bounds are whole numbers converted to double.
    if (a.minX == a.maxX || a.minY == a.maxY || b.minX == b.maxX || b.minY == b.maxY)
        return false;
    // With x ranges 0..10 and 10..20, 10 >= 10 holds, so contours that may only touch still go on
    // to the engine.
    return a.maxX >= b.minX && b.maxX >= a.minX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Works on its own converted paths, so the Z marks set by GetOrientation never reach the caller's
// polylines. The box test saves the engine runs for contours far apart. It also answers 1 for a
// contour of zero width or height, which without checkBounds is left to the engine.
template <class Polyline> int OrientationOfPolylines(const Polyline& a, const Polyline& b, bool checkBounds)
{
    if (a.Size() == 0 || b.Size() == 0)
        return 1;
    Path pa = clipper_poly2::ToPath(a);
    Path pb = clipper_poly2::ToPath(b);
    if (checkBounds && !Overlap(BoxOf(pa), BoxOf(pb)))
        return 1;
    return clipper_poly2::GetOrientation(pa, pb);
}

} // namespace

clipper_poly2::clipper_poly2(const CPolyline& polyline)
{
    AddContour(polyline, false);
}

clipper_poly2::clipper_poly2(const CPolyline2d& polyline)
{
    AddContour(polyline, false);
}

clipper_poly2::clipper_poly2(const Path& path) : m_paths{path} {}

// Takes over the paths without scaling or turning them, so directions stay as the caller supplies
// them.
clipper_poly2 clipper_poly2::FromPaths(Paths paths)
{
    clipper_poly2 set;
    set.m_paths = std::move(paths);
    return set;
}

// Appends one path on every call and returns true every time. An empty polyline therefore also
// counts in Size() and makes IsEmpty() false.
bool clipper_poly2::AddContour(const CPolyline& polyline, bool hole)
{
    m_paths.push_back(vx::clip::ToContour(polyline, hole));
    return true;
}

bool clipper_poly2::AddContour(const CPolyline2d& polyline, bool hole)
{
    m_paths.push_back(vx::clip::ToContour(polyline, hole));
    return true;
}

// Holes subtract themselves through their sign: an outer square of 100 by 100 units with a hole of
// 20 by 20 gives 10000 - 400 = 9600.
double clipper_poly2::Area() const
{
    double area = 0.0;
    for (const Path& path : m_paths)
        area += vx::clip::Area(path);
    return area;
}

double clipper_poly2::Area(int index) const
{
    if (index < 0 || index >= Size())
        return 0.0;
    return vx::clip::Area(m_paths[static_cast<std::size_t>(index)]);
}

bool clipper_poly2::GetPolyline(int index, CPolyline& out, bool& isHole) const
{
    if (index < 0 || index >= Size())
        return false;
    const Path& path = m_paths[static_cast<std::size_t>(index)];
    out = ToPolyline(path, true);
    isHole = !vx::clip::Orientation(path);
    return true;
}

bool clipper_poly2::GetPolyline2d(int index, CPolyline2d& out, bool& isHole) const
{
    if (index < 0 || index >= Size())
        return false;
    // Passing a pointer selects the overload that reports the direction; a plain bool would select
    // the one that only decides about closing.
    out = ToPolyline2d(m_paths[static_cast<std::size_t>(index)], &isHole);
    return true;
}

bool clipper_poly2::GetPolyline2d(int index, CPolyline2d& out) const
{
    bool isHole = false;
    return GetPolyline2d(index, out, isHole);
}

bool clipper_poly2::GetPolyline(const Paths& paths, int index, CPolyline& out)
{
    if (index < 0 || index >= static_cast<int>(paths.size()))
        return false;
    out = CPolyline(ToPolyline2d(paths[static_cast<std::size_t>(index)], true));
    return true;
}

// The trip through a closed polyline adds a point: a square stored with 4 points comes back with
// 5, and with 6 when the result is passed through again.
clipper_poly2 clipper_poly2::OuterContours() const
{
    clipper_poly2 outers;
    for (int i = begin(); i < end(); ++i) {
        // Contours of zero area are dropped along with the holes.
        if (Area(i) <= 0.0)
            continue;
        CPolyline polyline;
        bool isHole = false;
        GetPolyline(i, polyline, isHole);
        outers.AddContour(polyline, false);
    }
    return outers;
}

clipper_poly2 clipper_poly2::Union(const clipper_poly2& a, const clipper_poly2& b)
{
    return FromPaths(Run(ClipType::Union, a, b));
}

clipper_poly2 clipper_poly2::Intersection(const clipper_poly2& a, const clipper_poly2& b)
{
    return FromPaths(Run(ClipType::Intersection, a, b));
}

clipper_poly2 clipper_poly2::Difference(const clipper_poly2& a, const clipper_poly2& b)
{
    return FromPaths(Run(ClipType::Difference, a, b));
}

clipper_poly2 clipper_poly2::Xor(const clipper_poly2& a, const clipper_poly2& b)
{
    return FromPaths(Run(ClipType::Xor, a, b));
}

clipper_poly2 clipper_poly2::Union(const CPolyline& a, const CPolyline& b)
{
    return Union(clipper_poly2(a), clipper_poly2(b));
}

clipper_poly2 clipper_poly2::Union(const CPolyline2d& a, const CPolyline2d& b)
{
    return Union(clipper_poly2(a), clipper_poly2(b));
}

clipper_poly2 clipper_poly2::Intersection(const CPolyline& a, const CPolyline& b)
{
    return Intersection(clipper_poly2(a), clipper_poly2(b));
}

clipper_poly2 clipper_poly2::Intersection(const CPolyline2d& a, const CPolyline2d& b)
{
    return Intersection(clipper_poly2(a), clipper_poly2(b));
}

clipper_poly2 clipper_poly2::Xor(const CPolyline& a, const CPolyline& b)
{
    return Xor(clipper_poly2(a), clipper_poly2(b));
}

clipper_poly2 clipper_poly2::Xor(const CPolyline2d& a, const CPolyline2d& b)
{
    return Xor(clipper_poly2(a), clipper_poly2(b));
}

// The operands are swapped to get b minus a. An empty b leaves nothing over, so it counts as
// contained in any a.
bool clipper_poly2::Contains(const clipper_poly2& a, const clipper_poly2& b)
{
    return Run(ClipType::Difference, b, a).empty();
}

bool clipper_poly2::Intersects(const clipper_poly2& a, const clipper_poly2& b)
{
    return !Run(ClipType::Intersection, a, b).empty();
}

// Compares regions, not vertex lists: another starting point or an extra vertex on an edge makes
// no difference, and two empty sets are equal.
bool clipper_poly2::IsEqual(const clipper_poly2& a, const clipper_poly2& b)
{
    return Run(ClipType::Xor, a, b).empty();
}

// Even-odd filling lets contours cancel: the same contour added twice leaves nothing, and one
// nested in another becomes a hole whatever its direction was.
void clipper_poly2::Simplify()
{
    m_paths = vx::clip::SimplifyPolygons(m_paths, vx::clip::FillType::EvenOdd);
}

clipper_poly2 clipper_poly2::CleanedCopy() const
{
    return FromPaths(vx::clip::CleanPolygons(m_paths, kCleanDistance));
}

// Keeps all the pieces: a figure eight comes out as one contour per lobe, where
// FromPolylineCleaned would keep only the larger.
clipper_poly2 clipper_poly2::FromPolylineSimplified(const CPolyline& polyline)
{
    clipper_poly2 set(polyline);
    set.Simplify();
    return set;
}

clipper_poly2 clipper_poly2::FromPolyline2dSimplified(const CPolyline2d& polyline)
{
    clipper_poly2 set(polyline);
    set.Simplify();
    return set;
}

// Cleaning comes first because dropping vertices shifts edges and can make them cross; simplifying
// afterwards resolves such crossings. The result may hold no contour, one or several.
clipper_poly2 clipper_poly2::CleanedAndSimplified(clipper_poly2 set)
{
    clipper_poly2 cleaned = set.CleanedCopy();
    cleaned.Simplify();
    return cleaned;
}

// The running maximum starts at 0 and only a strictly larger area wins: the first of equal
// maxima stays, and the first contour when every area is 0.
clipper_poly2 clipper_poly2::Largest(clipper_poly2 set)
{
    // Also keeps an empty set away from the m_paths[best] access below.
    if (set.Size() < 2)
        return set;
    std::size_t best = 0;
    double bestArea = 0.0;
    for (std::size_t i = 0; i < set.m_paths.size(); ++i) {
        // The sign is dropped so that holes compete by size. With areas 20, -30 and 30 the second
        // contour wins, and it keeps its clockwise direction.
        const double area = std::fabs(vx::clip::Area(set.m_paths[i]));
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return clipper_poly2(set.m_paths[best]);
}

clipper_poly2 clipper_poly2::FromPolylineCleaned(const CPolyline& polyline)
{
    return Largest(CleanedAndSimplified(clipper_poly2(polyline)));
}

clipper_poly2 clipper_poly2::FromPolyline2dCleaned(const CPolyline2d& polyline)
{
    return Largest(CleanedAndSimplified(clipper_poly2(polyline)));
}

clipper_poly2 clipper_poly2::RemoveSmallAreas(const CPolyline& polyline, double minArea)
{
    clipper_poly2 pieces = CleanedAndSimplified(clipper_poly2(polyline));
    // The threshold only applies between several pieces; a single one is returned however small it
    // is.
    if (pieces.Size() < 2)
        return pieces;
    clipper_poly2 result;
    for (int i = pieces.begin(); i < pieces.end(); ++i) {
        CPolyline2d contour;
        pieces.GetPolyline2d(i, contour);
        clipper_poly2 piece(contour); // a hole comes back counter-clockwise like any piece
        // A square millimetre is 1e6 square units: a piece of 1000 by 1000 units measures 1.0 and
        // passes a minArea of 1, while 999 by 1000 gives 0.999 and is left out. Uniting piece by
        // piece keeps overlaps filled; collected in one set, they would cancel under the even-odd
        // rule.
        if (piece.Area() / 1e6 >= minArea)
            result = Union(result, piece);
    }
    return result;
}

bool clipper_poly2::HasNoCollinearVertices() const
{
    for (const Path& path : m_paths) {
        const std::size_t n = path.size();
        if (n < 3)
            continue;
        const auto at = [&path](std::size_t k) {
            return Point2d(static_cast<double>(path[k].X), static_cast<double>(path[k].Y));
        };
        for (std::size_t i = 0; i < n; ++i) {
            // The indices wrap around, so the vertices at both ends of the list are tested as
            // middle points too.
            const Point2d a = at(i), b = at((i + 1) % n), c = at((i + 2) % n);
            // Ruling out a == c also keeps the division below from having a zero divisor.
            if (a == b || b == c || a == c)
                continue;
            const Point2d ac = c - a;
            // The position of b's projection along a to c, 0 at a and 1 at c. For a (0,0), b
            // (5,0), c (10,0) it is 50 / 100 = 0.5 and the foot falls on b, so the test fails. For
            // the spike a (0,0), b (10,0), c (4,0) it is 40 / 16 = 2.5, beyond c, and b is
            // accepted.
            const double t = ((b - a).x * ac.x + (b - a).y * ac.y) / (ac.x * ac.x + ac.y * ac.y);
            const Point2d foot = a + ac * t;
            if (t >= 0.0 && t <= 1.0 && foot.Distance(b) < kCollinearTolerance)
                return false;
        }
    }
    return true;
}

clipper_poly2 clipper_poly2::Offset(const clipper_poly2& set, double distance)
{
    vx::clip::OffsetOptions options;
    options.join = vx::clip::JoinType::Round;
    options.end = vx::clip::EndType::ClosedPolygon;
    options.miterLimit = kOffsetMiterLimit;
    options.arcTolerance = kOffsetArcTolerance;
    // Distances under half a unit vanish: 0.0004 gives floor(0.9) = 0.
    const double delta = std::floor(distance * vx::clip::kUnitsPerMm + 0.5); // half up: -0.0625 gives -62
    return FromPaths(vx::clip::Offset(set.m_paths, delta, options));
}

std::vector<CPolyline2d> clipper_poly2::ClipOpenPolyline(const clipper_poly2& set, const CPolyline2d& open)
{
    // Serves only to convert the polyline to a path; the call below treats that path as open, and
    // the set's paths as the area.
    const clipper_poly2 line(open);
    const Paths pieces = vx::clip::ClipOpenPaths(ClipType::Intersection, line.m_paths, set.m_paths,
                                                 vx::clip::FillType::EvenOdd);
    std::vector<CPolyline2d> out;
    out.reserve(pieces.size());
    for (const Path& piece : pieces)
        out.push_back(ToPolyline2d(piece, false));
    return out;
}

Path clipper_poly2::ToPath(const CPolyline& polyline)
{
    return vx::clip::ToContour(polyline, false);
}

Path clipper_poly2::ToPath(const CPolyline2d& polyline)
{
    return vx::clip::ToContour(polyline, false);
}

Path clipper_poly2::ToPath(const CPolyline& polyline, bool asHole)
{
    return vx::clip::ToContour(polyline, asHole);
}

Path clipper_poly2::ToPath(const CPolyline2d& polyline, bool asHole)
{
    return vx::clip::ToContour(polyline, asHole);
}

CPolyline2d clipper_poly2::ToPolyline2d(const Path& path, bool close)
{
    CPolyline2d out = vx::clip::ToPolyline2d(path);
    if (close)
        CloseReadBack(out);
    return out;
}

CPolyline2d clipper_poly2::ToPolyline2d(const Path& path, bool* isHole)
{
    // A null pointer is allowed and just skips the flag.
    if (isHole)
        *isHole = !vx::clip::Orientation(path);
    // The literal true picks the bool overload, so this does not call itself.
    return ToPolyline2d(path, true);
}

CPolyline clipper_poly2::ToPolyline(const Path& path, bool close)
{
    CPolyline out = vx::clip::ToPolyline(path);
    if (close)
        CloseReadBack(out);
    return out;
}

// Rules out cases in turn: an empty exclusive-or means the same region, and two contours in the
// union mean separate ones. With a single contour, the origin of its vertices decides. For a
// square a of 0..10 around a square b of 2..5 the union's outline has only a's vertices, all with
// Z 1, and the answer is 3.
int clipper_poly2::GetOrientation(Path& a, Path& b)
{
    if (a.empty() || b.empty())
        return 1;
    for (IntPoint& p : a)
        p.Z = 1;
    for (IntPoint& p : b)
        p.Z = 2;
    // The copies must follow the marking, since the engine gets the Z values from them.
    const Paths pa{a}, pb{b};
    if (vx::clip::Boolean(ClipType::Xor, pa, pb).empty())
        return 4;

    const Paths joined = vx::clip::Boolean(ClipType::Union, pa, pb);
    if (joined.size() == 2)
        return 1;
    if (joined.size() == 1) {
        const Path& contour = joined[0];
        if (contour.empty())
            return 0;
        // A vertex of both contours comes back with a's Z; it shows the contours meet there just
        // as a crossing (Z 0) does.
        std::vector<std::pair<std::int64_t, std::int64_t>> inB;
        // Sorted coordinates of b, needed by the binary search in tag.
        inB.reserve(b.size());
        for (const IntPoint& p : b)
            inB.emplace_back(p.X, p.Y);
        std::sort(inB.begin(), inB.end());
        // The 3 made here means "vertex of both" and is unrelated to the return code 3. A square b
        // of 0..5 in a square a of 0..10 shares the corner (0,0), which becomes 3 while the other
        // corners stay 1, so the result is 0 although b lies within a.
        const auto tag = [&inB](const IntPoint& p) {
            if (p.Z == 1 && std::binary_search(inB.begin(), inB.end(), std::make_pair(p.X, p.Y)))
                return std::int64_t{3};
            return p.Z;
        };
        const std::int64_t first = tag(contour[0]);
        for (const IntPoint& p : contour)
            if (tag(p) != first)
                return 0;
        // An outline purely of a's vertices means a encloses b, purely of b's the reverse. A
        // uniform 0 or 3 still means the contours meet, hence 0.
        return first == 1 ? 3 : first == 2 ? 2 : 0;
    }

    // Reached when the union has no contour or more than two. The loop only logs, in square units,
    // the parts of an input that splits up when simplified; it does not affect the answer.
    for (const Path* path : {&a, &b}) {
        const Paths parts = vx::clip::SimplifyPolygon(*path, vx::clip::FillType::EvenOdd);
        if (parts.size() > 1)
            for (const Path& part : parts)
                vx::LogInfo("clipper_poly2::GetOrientation() bad poly area: " +
                            std::to_string(vx::clip::Area(part)));
    }
    return 1;
}

int clipper_poly2::GetOrientation(const CPolyline2d& a, const CPolyline2d& b, bool checkBounds)
{
    return OrientationOfPolylines(a, b, checkBounds);
}

int clipper_poly2::GetOrientation(const CPolyline& a, const CPolyline& b, bool checkBounds)
{
    return OrientationOfPolylines(a, b, checkBounds);
}
