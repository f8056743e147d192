#include "nesting/FitPolygons.h"

#include "geom/polyline/Polyline2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace micronest {

namespace {

// Sums united at a time in each round of the union of a pair's pieces.
constexpr std::size_t kUnionFanIn = 8;
// Loops united at a time in each round of the union of an outline swept round pieces.
constexpr std::size_t kLoopFanIn = 4;

double cross(const Point64& o, const Point64& a, const Point64& b)
{
    return (double(a.X) - double(o.X)) * (double(b.Y) - double(o.Y)) -
           (double(a.Y) - double(o.Y)) * (double(b.X) - double(o.X));
}

// cross(b - a, d - c)
double crossOf(const Point64& a, const Point64& b, const Point64& c, const Point64& d)
{
    return (double(b.X) - double(a.X)) * (double(d.Y) - double(c.Y)) -
           (double(b.Y) - double(a.Y)) * (double(d.X) - double(c.X));
}

// Convex with one turn about its inside: every corner turns left or goes straight, and the
// turns add up to one full circle (a star whose corners all turn left goes round twice).
bool isSimpleConvex(const Path64& a)
{
    const std::size_t n = a.size();
    if (n < 3 || !(signedArea(a) > 0))
        return false;
    double turning = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point64& p = a[i];
        const Point64& q = a[(i + 1) % n];
        const Point64& r = a[(i + 2) % n];
        if (p.X == q.X && p.Y == q.Y)
            return false; // an edge of no length has no direction to merge by
        const double c = crossOf(p, q, q, r);
        const double dot = (double(q.X) - double(p.X)) * (double(r.X) - double(q.X)) +
                           (double(q.Y) - double(p.Y)) * (double(r.Y) - double(q.Y));
        if (c < 0 || (c == 0 && dot < 0))
            return false;
        turning += std::atan2(c, dot);
    }
    return std::fabs(turning - 2 * M_PI) < 1e-6;
}

// The sum of two convex counter-clockwise polygons by merging their edges in angle order:
// linear in their sizes, where a union of swept quadrilaterals grows with their product.
Path64 convexSum(const Path64& a, const Path64& b)
{
    const auto lowest = [](const Path64& p) {
        std::size_t k = 0;
        for (std::size_t i = 1; i < p.size(); ++i)
            if (p[i].Y < p[k].Y || (p[i].Y == p[k].Y && p[i].X < p[k].X))
                k = i;
        return k;
    };
    const std::size_t n = a.size(), m = b.size(), ia = lowest(a), ib = lowest(b);
    Path64 out;
    out.reserve(n + m);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        const Point64& p = a[(ia + i) % n];
        const Point64& q = b[(ib + j) % m];
        const Point64 s{p.X + q.X, p.Y + q.Y, 0};
        if (out.empty() || out.back().X != s.X || out.back().Y != s.Y)
            out.push_back(s);
        const double c =
            i < n && j < m ? crossOf(p, a[(ia + i + 1) % n], q, b[(ib + j + 1) % m]) : (i < n ? 1.0 : -1.0);
        if (c >= 0 && i < n)
            ++i;
        if (c <= 0 && j < m)
            ++j;
    }
    if (out.size() > 1 && out.front().X == out.back().X && out.front().Y == out.back().Y)
        out.pop_back();
    return out;
}

// The groups united fanIn at a time, round after round, until one is left (none when none is).
Paths64 uniteInRounds(std::vector<Paths64> groups, std::size_t fanIn, Paths64 (*uniteSome)(const Paths64&))
{
    if (groups.empty())
        return {};
    while (groups.size() > 1) {
        std::vector<Paths64> next;
        next.reserve((groups.size() + fanIn - 1) / fanIn);
        for (std::size_t i = 0; i < groups.size(); i += fanIn) {
            Paths64 some;
            for (std::size_t k = i; k < std::min(groups.size(), i + fanIn); ++k)
                some.insert(some.end(), std::make_move_iterator(groups[k].begin()),
                            std::make_move_iterator(groups[k].end()));
            next.push_back(uniteSome(some));
        }
        groups = std::move(next);
    }
    return std::move(groups.front());
}

// Edge directions, compared by their counter-clockwise angle from a reference direction, in
// integers: the angle from `ref` to u is in [0, pi) when u lies left of ref or along it.
struct Direction
{
    std::int64_t x = 0, y = 0;
};

std::int64_t crossOf(const Direction& u, const Direction& v)
{
    return u.x * v.y - u.y * v.x;
}

bool beforeCcw(const Direction& ref, const Direction& u, const Direction& v)
{
    const auto half = [&ref](const Direction& w) {
        const std::int64_t c = crossOf(ref, w);
        return c > 0 || (c == 0 && ref.x * w.x + ref.y * w.y > 0) ? 0 : 1;
    };
    const int hu = half(u), hv = half(v);
    return hu != hv ? hu < hv : crossOf(u, v) > 0;
}

// The same, clockwise: mirrored in the x axis, a clockwise angle is a counter-clockwise one.
bool beforeCw(const Direction& ref, const Direction& u, const Direction& v)
{
    return beforeCcw({ref.x, -ref.y}, {u.x, -u.y}, {v.x, -v.y});
}

} // namespace

// Monotone chain.
Path64 convexHull(Path64 points)
{
    std::sort(points.begin(), points.end(),
              [](const Point64& a, const Point64& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; });
    if (points.size() < 3)
        return points;
    Path64 hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

Path64 toPath64(const CPolyline2d& polyline)
{
    Path64 out;
    out.reserve(polyline.Size());
    for (const Point2d& p : polyline.GetPoints())
        out.push_back({roundAway(1000.0 * p.x), roundAway(1000.0 * p.y), 0});
    if (out.size() > 1 && out.front().X == out.back().X && out.front().Y == out.back().Y)
        out.pop_back();
    return out;
}

Path64 rotatePath(const Path64& path, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    Path64 out;
    out.reserve(path.size());
    for (const Point64& p : path) {
        const double x = double(p.X), y = double(p.Y);
        out.push_back({roundAway(c * x - s * y), roundAway(s * x + c * y), 0});
    }
    return out;
}

std::int32_t exactTurnStep(std::int32_t rotations)
{
    if (rotations >= 4 && rotations % 4 == 0)
        return rotations / 4;
    if (rotations >= 2 && rotations % 2 == 0)
        return rotations / 2;
    return 0;
}

void turnQuarters(Path64& path, std::int32_t quarters)
{
    switch (((quarters % 4) + 4) % 4) {
    case 1:
        for (Point64& p : path)
            p = {-p.Y, p.X, 0};
        break;
    case 2:
        for (Point64& p : path)
            p = {-p.X, -p.Y, 0};
        break;
    case 3:
        for (Point64& p : path)
            p = {p.Y, -p.X, 0};
        break;
    default:
        break;
    }
}

Path64 turnPath(const Path64& path, std::int32_t rotation, std::int32_t rotations)
{
    const std::int32_t n = std::max(1, rotations), step = exactTurnStep(n);
    if (step == 0)
        return rotation == 0 ? path : rotatePath(path, double(rotation) * 2.0 * M_PI / double(n));
    const std::int32_t rest = rotation % step;
    Path64 out = rest == 0 ? path : rotatePath(path, double(rest) * 2.0 * M_PI / double(n));
    turnQuarters(out, (rotation / step) * (4 * step / n));
    return out;
}

Paths64 innerFitPolygon(const Path64& container, const Path64& part)
{
    if (container.empty() || part.empty())
        return {};
    // A part wider or taller than its container fits at no position.
    const PathBox outer = PathBox::of(container), inner = PathBox::of(part);
    if (inner.x1 - inner.x0 > outer.x1 - outer.x0 || inner.y1 - inner.y0 > outer.y1 - outer.y0)
        return {};
    // In a convex container the part's hull corners decide: the rest lie between them.
    const bool convex = isSimpleConvex(container);
    const Path64 corners = convex ? convexHull(part) : part;
    Paths64 acc{container};
    for (const Point64& q : corners) {
        Path64 moved = container;
        for (Point64& p : moved) {
            p.X -= q.X;
            p.Y -= q.Y;
        }
        acc = intersection(acc, Paths64{moved});
        if (acc.empty())
            return {};
    }
    Paths64 out;
    for (Path64& p : acc)
        if (signedArea(p) >= 0.0)
            out.push_back(std::move(p));
    return out;
}

Paths64 noFitPolygon(const Path64& stationary, const Path64& moving)
{
    Path64 reflected = moving;
    for (Point64& p : reflected) {
        p.X = -p.X;
        p.Y = -p.Y;
    }
    makePositive(reflected);
    if (isSimpleConvex(reflected) && isSimpleConvex(stationary))
        return {convexSum(stationary, reflected)};
    Path64 a = stationary, b = moving;
    makePositive(a);
    makePositive(b);
    const ConvexCut cutA = convexCut(a), cutB = convexCut(b);
    if (cutA.empty() || cutB.empty())
        return minkowskiSum(stationary, reflected);
    const std::vector<Path64> piecesA = convexPieces(a, cutA, false), piecesB = convexPieces(b, cutB, true);
    Paths64 swept = noFitPolygon(a, piecesA, reflected, piecesB);
    return swept.empty() ? noFitPolygon(piecesA, piecesB) : swept;
}

ConvexCut convexCut(const Path64& outline)
{
    const std::size_t n = outline.size();
    if (n < 3 || !(signedArea(outline) > 0))
        return {};
    // Ear clipping over a ring of indices: a corner is an ear when it turns left and no other
    // corner lies in or on its triangle. A corner that goes straight on is dropped (it adds no
    // area); one that turns back, or a ring where no ear is left, cannot be cut exactly.
    std::vector<std::uint32_t> prev(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = std::uint32_t((i + n - 1) % n);
        next[i] = std::uint32_t((i + 1) % n);
    }
    const auto at = [&outline](std::uint32_t i) -> const Point64& { return outline[i]; };
    const auto isEar = [&](std::uint32_t p, std::uint32_t c, std::uint32_t q) {
        if (!(cross(at(p), at(c), at(q)) > 0))
            return false;
        for (std::uint32_t t = next[q]; t != p; t = next[t]) {
            const Point64& x = at(t);
            if (cross(at(p), at(c), x) >= 0 && cross(at(c), at(q), x) >= 0 && cross(at(q), at(p), x) >= 0)
                return false;
        }
        return true;
    };
    std::vector<std::array<std::uint32_t, 3>> triangles;
    triangles.reserve(n);
    std::size_t count = n, misses = 0;
    std::uint32_t c = 0;
    while (count > 3) {
        if (misses > count)
            return {};
        const std::uint32_t p = prev[c], q = next[c];
        const double turn = cross(at(p), at(c), at(q));
        const double along = (double(at(c).X) - double(at(p).X)) * (double(at(q).X) - double(at(c).X)) +
                             (double(at(c).Y) - double(at(p).Y)) * (double(at(q).Y) - double(at(c).Y));
        const bool straight = turn == 0 && along > 0;
        if (straight || isEar(p, c, q)) {
            if (!straight)
                triangles.push_back({p, c, q});
            next[p] = q;
            prev[q] = p;
            --count;
            c = p;
            misses = 0;
            continue;
        }
        c = q;
        ++misses;
    }
    if (cross(at(prev[c]), at(c), at(next[c])) > 0)
        triangles.push_back({prev[c], c, next[c]});
    // The triangles must cover the outline exactly: twice their areas are integers, summed
    // exactly in doubles at these sizes.
    double twice = 0;
    for (const auto& t : triangles)
        twice += cross(at(t[0]), at(t[1]), at(t[2]));
    if (twice != 2 * signedArea(outline))
        return {};

    // Neighbouring pieces merged while the merge stays convex: fewer, larger pieces make far fewer
    // sums to unite. Each piece's edges are keyed by (from, to); a shared edge appears reversed.
    ConvexCut pieces;
    pieces.reserve(triangles.size());
    for (const auto& t : triangles)
        pieces.push_back({t[0], t[1], t[2]});
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> owner;
    const auto own = [&](std::size_t k) {
        const auto& piece = pieces[k];
        for (std::size_t i = 0; i < piece.size(); ++i)
            owner[{piece[i], piece[(i + 1) % piece.size()]}] = k;
    };
    for (std::size_t k = 0; k < pieces.size(); ++k)
        own(k);
    std::vector<bool> gone(pieces.size(), false);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        bool merged = true;
        while (merged && !gone[k]) {
            merged = false;
            const auto piece = pieces[k];
            const std::size_t m = piece.size();
            for (std::size_t i = 0; i < m && !merged; ++i) {
                const std::uint32_t u = piece[i], v = piece[(i + 1) % m];
                const auto found = owner.find({v, u});
                if (found == owner.end() || found->second == k || gone[found->second])
                    continue;
                const auto& other = pieces[found->second];
                const std::size_t om = other.size();
                const std::size_t ov = std::size_t(std::find(other.begin(), other.end(), v) - other.begin());
                // This piece from v round to u, then the other's corners strictly between u and v.
                std::vector<std::uint32_t> joined;
                joined.reserve(m + om - 2);
                for (std::size_t j = 0; j < m; ++j)
                    joined.push_back(piece[(i + 1 + j) % m]);
                for (std::size_t j = 2; j < om; ++j)
                    joined.push_back(other[(ov + j) % om]);
                // Only the corners at u and v changed.
                const std::size_t jm = joined.size(), ju = m - 1;
                const auto turnsLeft = [&](std::size_t j) {
                    return cross(at(joined[(j + jm - 1) % jm]), at(joined[j]), at(joined[(j + 1) % jm])) >= 0;
                };
                if (!turnsLeft(ju) || !turnsLeft(0))
                    continue;
                gone[found->second] = true;
                owner.erase({u, v});
                owner.erase({v, u});
                pieces[k] = std::move(joined);
                own(k);
                merged = true;
            }
        }
    }
    ConvexCut out;
    for (std::size_t k = 0; k < pieces.size(); ++k)
        if (!gone[k])
            out.push_back(std::move(pieces[k]));
    return out;
}

std::vector<Path64> convexPieces(const Path64& outline, const ConvexCut& cut, bool reflect)
{
    std::vector<Path64> out;
    out.reserve(cut.size());
    for (const auto& piece : cut) {
        Path64 corners;
        corners.reserve(piece.size());
        for (const std::uint32_t i : piece) {
            const Point64& p = outline[i];
            corners.push_back(reflect ? Point64{-p.X, -p.Y, 0} : Point64{p.X, p.Y, 0});
        }
        Path64 hull = convexHull(std::move(corners));
        // A sliver that rounding flattened covers no area.
        if (hull.size() >= 3)
            out.push_back(std::move(hull));
    }
    return out;
}

Paths64 noFitPolygon(const std::vector<Path64>& stationaryPieces, const std::vector<Path64>& reflectedPieces)
{
    Paths64 sums;
    sums.reserve(stationaryPieces.size() * reflectedPieces.size());
    for (const Path64& a : stationaryPieces)
        for (const Path64& b : reflectedPieces)
            sums.push_back(convexSum(a, b));
    if (sums.size() == 1)
        return sums;
    // United in rounds of neighbours: the sums of one stationary piece lie together in the list
    // and overlap most, so each round's unions meet far fewer crossings than one union of all.
    std::vector<Paths64> groups;
    groups.reserve(sums.size());
    for (Path64& sum : sums)
        groups.push_back(Paths64{std::move(sum)});
    return uniteInRounds(std::move(groups), kUnionFanIn, unite);
}

Path64 convolution(const Path64& outline, const Path64& convexPiece)
{
    // Repeated points have no direction to sweep by.
    Path64 p;
    p.reserve(outline.size());
    for (const Point64& q : outline)
        if (p.empty() || p.back().X != q.X || p.back().Y != q.Y)
            p.push_back(q);
    while (p.size() > 1 && p.front().X == p.back().X && p.front().Y == p.back().Y)
        p.pop_back();
    const Path64& c = convexPiece;
    const std::size_t n = p.size(), m = c.size();
    if (n < 3 || m < 3)
        return {};
    const auto edge = [](const Path64& path, std::size_t i) {
        const Point64& a = path[i % path.size()];
        const Point64& b = path[(i + 1) % path.size()];
        return Direction{b.X - a.X, b.Y - a.Y};
    };
    // The piece's corner k takes the directions in (edge k-1, edge k], counter-clockwise.
    const Direction first = edge(p, 0);
    std::size_t k = m;
    for (std::size_t j = 0; j < m && k == m; ++j) {
        const Direction in = edge(c, j + m - 1), out = edge(c, j);
        // first lies strictly after `in` and no further than `out`.
        const bool afterIn = crossOf(in, first) != 0 || in.x * first.x + in.y * first.y < 0;
        if (afterIn && !beforeCcw(in, out, first))
            k = j;
    }
    if (k == m)
        return {};
    Path64 out;
    out.reserve(2 * (n + m));
    const auto emit = [&out](const Point64& a, const Point64& b) {
        out.push_back({a.X + b.X, a.Y + b.Y, 0});
    };
    emit(p[0], c[k]);
    for (std::size_t i = 0; i < n; ++i) {
        const Point64& corner = p[(i + 1) % n];
        emit(corner, c[k]);
        const Direction d = edge(p, i), next = edge(p, i + 1);
        const std::int64_t turn = crossOf(d, next);
        if (turn > 0) {
            // Left: on to the piece's corners whose edges the turn passes.
            while (beforeCcw(d, edge(c, k), next)) {
                k = (k + 1) % m;
                emit(corner, c[k]);
            }
        } else if (turn < 0) {
            // Right: back over them, the piece's edges run backwards.
            while (!beforeCw(d, next, edge(c, k + m - 1))) {
                k = (k + m - 1) % m;
                emit(corner, c[k]);
            }
        } else if (d.x * next.x + d.y * next.y < 0) {
            return {};
        }
    }
    // Round once, the loop is back at its first point.
    if (out.size() > 1 && out.front().X == out.back().X && out.front().Y == out.back().Y)
        out.pop_back();
    return out;
}

Paths64 noFitPolygon(const Path64& stationary, const std::vector<Path64>& stationaryPieces,
                     const Path64& reflectedMoving, const std::vector<Path64>& reflectedPieces)
{
    // The loops are as many as the pieces swept around: the side with fewer is cut.
    const bool cutMoving = reflectedPieces.size() <= stationaryPieces.size();
    const Path64& whole = cutMoving ? stationary : reflectedMoving;
    const std::vector<Path64>& pieces = cutMoving ? reflectedPieces : stationaryPieces;
    Paths64 loops;
    loops.reserve(pieces.size());
    for (const Path64& piece : pieces) {
        Path64 loop = convolution(whole, piece);
        if (loop.empty())
            return {};
        loops.push_back(std::move(loop));
    }
    if (loops.empty())
        return {};
    // Each loop resolved on its own, then united in rounds: a union of all at once carries every
    // loop's edges in each scanline.
    std::vector<Paths64> groups;
    groups.reserve(loops.size());
    for (Path64& loop : loops)
        groups.push_back(unitePositive(Paths64{std::move(loop)}));
    return uniteInRounds(std::move(groups), kLoopFanIn, unitePositive);
}

} // namespace micronest
