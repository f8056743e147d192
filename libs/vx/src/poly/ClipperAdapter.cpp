#include "poly/ClipperAdapter.h"

#include "base/Exception.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>

namespace vx::clip {
namespace {

static_assert(ClipperLib::hiRange == kMaxCoord, "ClipperLib must be built with 64-bit coordinates");

ClipperLib::Path ToClipper(const Path& path)
{
    ClipperLib::Path out;
    out.reserve(path.size());
    for (const IntPoint& p : path)
        out.emplace_back(p.X, p.Y);
    return out;
}

ClipperLib::Paths ToClipper(const Paths& paths)
{
    ClipperLib::Paths out;
    out.reserve(paths.size());
    for (const Path& path : paths)
        out.push_back(ToClipper(path));
    return out;
}

// Z of the input vertices by their X and Y. Most sets are flat (every Z 0); then nothing is
// stored and every lookup answers 0 without hashing. Otherwise an open-addressing table with
// linear probing: one flat array, no allocation per vertex, so that carrying z stays a small
// part of a Boolean's cost.
class ZLookup
{
public:
    ZLookup(const Paths& a, const Paths& b)
    {
        std::size_t count = 0;
        for (const Paths* paths : {&a, &b})
            for (const Path& path : *paths)
                for (const IntPoint& p : path)
                    count += p.Z != 0;
        if (count == 0)
            return;
        std::size_t capacity = 16;
        while (capacity < 2 * count)
            capacity *= 2;
        m_slots.resize(capacity);
        m_mask = capacity - 1;
        for (const Paths* paths : {&a, &b})
            for (const Path& path : *paths)
                for (const IntPoint& p : path)
                    if (p.Z != 0)
                        Insert(p);
    }

    std::int64_t operator()(std::int64_t x, std::int64_t y) const
    {
        if (m_slots.empty())
            return 0;
        for (std::size_t i = Hash(x, y) & m_mask;; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (!s.used)
                return 0;
            if (s.x == x && s.y == y)
                return s.z;
        }
    }

private:
    struct Slot
    {
        std::int64_t x = 0, y = 0, z = 0;
        bool used = false;
    };

    static std::size_t Hash(std::int64_t x, std::int64_t y)
    {
        // splitmix64 finaliser over both coordinates
        std::uint64_t h =
            static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
        return static_cast<std::size_t>(h);
    }

    void Insert(const IntPoint& p)
    {
        for (std::size_t i = Hash(p.X, p.Y) & m_mask;; i = (i + 1) & m_mask) {
            Slot& s = m_slots[i];
            if (!s.used) {
                s = {p.X, p.Y, p.Z, true};
                return;
            }
            if (s.x == p.X && s.y == p.Y)
                return; // the first vertex at a place wins
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

Path FromClipper(const ClipperLib::Path& path, const ZLookup& z)
{
    Path out;
    out.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path)
        out.push_back({p.X, p.Y, z(p.X, p.Y)});
    return out;
}

Paths FromClipper(const ClipperLib::Paths& paths, const ZLookup& z)
{
    Paths out;
    out.reserve(paths.size());
    for (const ClipperLib::Path& path : paths)
        out.push_back(FromClipper(path, z));
    return out;
}

// Runs f; ClipperLib's own exception becomes ours.
template <class F> void Guarded(F f)
{
    try {
        f();
    } catch (const ClipperLib::clipperException& e) {
        throw vx::Exception((std::string("ClipperLib: ") + e.what()).c_str());
    }
}

// Indexed by our enums, which list the same members in the same order.
ClipperLib::ClipType ToClipper(ClipType type)
{
    static constexpr ClipperLib::ClipType kTypes[] = {ClipperLib::ctIntersection, ClipperLib::ctUnion,
                                                      ClipperLib::ctDifference, ClipperLib::ctXor};
    return kTypes[static_cast<int>(type)];
}

ClipperLib::PolyFillType ToClipper(FillType fill)
{
    static constexpr ClipperLib::PolyFillType kFills[] = {ClipperLib::pftEvenOdd, ClipperLib::pftNonZero,
                                                          ClipperLib::pftPositive, ClipperLib::pftNegative};
    return kFills[static_cast<int>(fill)];
}

ClipperLib::JoinType ToClipper(JoinType join)
{
    static constexpr ClipperLib::JoinType kJoins[] = {ClipperLib::jtSquare, ClipperLib::jtRound,
                                                      ClipperLib::jtMiter};
    return kJoins[static_cast<int>(join)];
}

ClipperLib::EndType ToClipper(EndType end)
{
    static constexpr ClipperLib::EndType kEnds[] = {ClipperLib::etClosedPolygon, ClipperLib::etClosedLine,
                                                    ClipperLib::etOpenButt, ClipperLib::etOpenSquare,
                                                    ClipperLib::etOpenRound};
    return kEnds[static_cast<int>(end)];
}

// Runs one Boolean; ClipperLib's own exception becomes ours.
template <class Solution>
void Run(ClipType type, const Paths& subject, const Paths& clip, FillType fill, Solution& solution)
{
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(ToClipper(subject), ClipperLib::ptSubject, true);
        clipper.AddPaths(ToClipper(clip), ClipperLib::ptClip, true);
        // Execute also answers false when the operands hold no edge at all (nothing to clip);
        // the solution is empty then, which is the right result.
        clipper.Execute(ToClipper(type), solution, ToClipper(fill), ToClipper(fill));
    } catch (const ClipperLib::clipperException& e) {
        throw vx::Exception((std::string("ClipperLib: ") + e.what()).c_str());
    }
}

// Exact geometry on integer coordinates: they stay within ClipperLib's range (2^62), so
// differences and their products fit in 128 bits.
using Wide = __int128;

// A point or a direction.
struct Vec
{
    Wide x, y;
};

inline Wide Cross(const Vec& a, const Vec& b)
{
    return a.x * b.y - a.y * b.x;
}

inline bool SameWay(const Vec& a, const Vec& b)
{
    return Cross(a, b) == 0 && a.x * b.x + a.y * b.y > 0;
}

// Whether v comes before w turning counter-clockwise from `from`, angles taken in [0, 2 pi).
bool TurnsBefore(const Vec& from, const Vec& v, const Vec& w)
{
    const auto lowerHalf = [&from](const Vec& d) {
        const Wide c = Cross(from, d);
        return c < 0 || (c == 0 && from.x * d.x + from.y * d.y < 0);
    };
    const bool hv = lowerHalf(v), hw = lowerHalf(w);
    if (hv != hw)
        return hw;
    return Cross(v, w) > 0;
}

// Whether the edges of a path from vertex i and from vertex k (to the next vertex each) cross at a
// whole point, or one holds an end of the other inside it. Edges that follow each other meet inside only when
// the second turns back along the first.
bool EdgesMeetInside(const ClipperLib::Path& path, std::size_t i, std::size_t k)
{
    const std::size_t n = path.size();
    const auto at = [&path](std::size_t v) { return Vec{Wide(path[v].X), Wide(path[v].Y)}; };
    const auto minus = [](const Vec& p, const Vec& q) { return Vec{p.x - q.x, p.y - q.y}; };
    if ((i + 1) % n == k || (k + 1) % n == i) {
        const std::size_t first = (i + 1) % n == k ? i : k, middle = (first + 1) % n, last = (middle + 1) % n;
        return SameWay(minus(at(first), at(middle)), minus(at(last), at(middle)));
    }
    const Vec a = at(i), b = at((i + 1) % n), c = at(k), d = at((k + 1) % n);
    const auto side = [&](const Vec& p, const Vec& q, const Vec& r) {
        const Wide cross = Cross(minus(q, p), minus(r, p));
        return (cross > 0) - (cross < 0);
    };
    const int sc = side(a, b, c), sd = side(a, b, d), sa = side(c, d, a), sb = side(c, d, b);
    // p on the line through q and r, strictly between them.
    const auto inside = [](const Vec& p, const Vec& q, const Vec& r) {
        return std::min(q.x, r.x) <= p.x && p.x <= std::max(q.x, r.x) && std::min(q.y, r.y) <= p.y &&
               p.y <= std::max(q.y, r.y) && !(p.x == q.x && p.y == q.y) && !(p.x == r.x && p.y == r.y);
    };
    if (sc * sd < 0 && sa * sb < 0) {
        // Crossing points rounded to whole units leave tiny crossings between nearly parallel edges
        // that change the area by less than a square unit. A crossing on a whole point is a vertex
        // ClipperLib dropped where the path went straight on, and it can cut off a whole loop.
        const double t = double(Cross(minus(c, a), minus(d, c))) / double(Cross(minus(b, a), minus(d, c)));
        const Vec p{Wide(std::llround(double(a.x) + t * double(b.x - a.x))),
                    Wide(std::llround(double(a.y) + t * double(b.y - a.y)))};
        return side(a, b, p) == 0 && side(c, d, p) == 0 && inside(p, a, b) && inside(p, c, d);
    }
    return (sc == 0 && inside(c, a, b)) || (sd == 0 && inside(d, a, b)) || (sa == 0 && inside(a, c, d)) ||
           (sb == 0 && inside(b, c, d));
}

// Whether a path runs over itself in a way no direction can describe: it passes through a vertex
// twice and crosses its own way there or leaves along an edge it already uses, two of its edges
// cross at a whole point, or a vertex lies inside one of its edges (the path runs along itself). A path that
// only touches itself at a vertex without crossing is sound: its loops turn alternately, so its
// direction and the parity of ray crossings both read it right. Even-odd results are full of those
// (every crossing of two circles of one operand), so they must not cost a second pass.
bool RunsOverItself(const ClipperLib::Path& path)
{
    const std::size_t n = path.size();
    if (n < 3)
        return false;
    // Vertices by x, then y, with their places in the path.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    const auto less = [&path](std::size_t a, std::size_t b) {
        return std::tie(path[a].X, path[a].Y) < std::tie(path[b].X, path[b].Y);
    };
    std::sort(order.begin(), order.end(), less);
    const auto same = [&path](std::size_t a, std::size_t b) {
        return path[a].X == path[b].X && path[a].Y == path[b].Y;
    };
    const auto toward = [&path](std::size_t from, std::size_t to) {
        return Vec{Wide(path[to].X) - path[from].X, Wide(path[to].Y) - path[from].Y};
    };
    const auto passes = [&](std::size_t i) {
        return std::pair{toward(i, (i + n - 1) % n), toward(i, (i + 1) % n)};
    };
    for (std::size_t s = 0, e = 1; s < n; s = e++) {
        while (e < n && same(order[s], order[e]))
            ++e;
        for (std::size_t u = s; u < e; ++u)
            for (std::size_t w = u + 1; w < e; ++w) {
                const auto [a, b] = passes(order[u]);
                const auto [c, d] = passes(order[w]);
                if (SameWay(a, b) || SameWay(c, d) || SameWay(a, c) || SameWay(a, d) || SameWay(b, c) ||
                    SameWay(b, d))
                    return true;
                // The second pass crosses the first when its two edges lie on either side of it.
                if (TurnsBefore(a, c, b) != TurnsBefore(a, d, b))
                    return true;
            }
    }
    // Edges that cross, or a vertex inside an edge, found by a sweep over x that holds the edges
    // whose x range reaches the next one's.
    struct Edge
    {
        ClipperLib::cInt x0, x1, y0, y1;
        std::size_t from; // the edge runs from this vertex to the next
    };
    std::vector<Edge> edges(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ClipperLib::IntPoint &a = path[i], &b = path[(i + 1) % n];
        edges[i] = {std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y), i};
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.x0 < b.x0; });
    std::vector<const Edge*> active;
    for (const Edge& e : edges) {
        for (std::size_t k = 0; k < active.size();) {
            const Edge& f = *active[k];
            if (f.x1 < e.x0) {
                active[k] = active.back();
                active.pop_back();
                continue;
            }
            ++k;
            if (f.y1 >= e.y0 && e.y1 >= f.y0 && EdgesMeetInside(path, e.from, f.from))
                return true;
        }
        active.push_back(&e);
    }
    return false;
}

Paths FromClipper(const ClipperLib::Paths& paths)
{
    Paths out;
    out.reserve(paths.size());
    for (const ClipperLib::Path& path : paths) {
        Path p;
        p.reserve(path.size());
        for (const ClipperLib::IntPoint& q : path)
            p.push_back({q.X, q.Y, 0});
        out.push_back(std::move(p));
    }
    return out;
}

// Exact point location against a path: 1 inside, 0 on its boundary, -1 outside. Points are given
// in units / Scale (Scale 2 keeps edge midpoints exact); the path's own coordinates are scaled up.

// One edge a-b against the point: true when the point lies on it; otherwise `inside` flips when
// the edge crosses the ray from the point toward +x.
template <int Scale = 1>
inline bool OnEdgeOrCross(Wide px, Wide py, const IntPoint& a, const IntPoint& b, bool& inside)
{
    const Wide ax = Wide(a.X) * Scale, ay = Wide(a.Y) * Scale, bx = Wide(b.X) * Scale, by = Wide(b.Y) * Scale;
    const Wide cross = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
    if (cross == 0 && std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
        py <= std::max(ay, by))
        return true;
    if ((ay > py) != (by > py) && (cross > 0) == (by > ay))
        inside = !inside;
    return false;
}

template <int Scale = 1> int Locate(Wide px, Wide py, const Path& path)
{
    bool inside = false;
    for (std::size_t i = 0, j = path.size() - 1; i < path.size(); j = i++)
        if (OnEdgeOrCross<Scale>(px, py, path[j], path[i], inside))
            return 0;
    return inside ? 1 : -1;
}

} // namespace

// Named, not file-local: PathLocator keeps one.
namespace detail {

// The edges of one contour filed by horizontal bands, so that locating a point looks only at the
// edges whose height range holds it: those are the only ones that can cross its ray or carry it.
// The answers are Locate's exactly. Nesting locates up to 33 vertices of every contour inside a
// large one against it; scanning all edges each time dominated a Boolean with many holes.
class BandIndex
{
public:
    explicit BandIndex(const Path& path) : m_path(&path)
    {
        const std::size_t n = path.size();
        m_y0 = m_y1 = path[0].Y;
        for (const IntPoint& p : path) {
            m_y0 = std::min(m_y0, p.Y);
            m_y1 = std::max(m_y1, p.Y);
        }
        for (const IntPoint& p : path)
            m_small = m_small && Small(p.X, p.Y);
        m_bands = std::max<std::size_t>(1, n / 4);
        m_scale = double(m_bands) / (double(Wide(m_y1) - m_y0) + 1.0);
        // Counting pass, then the edges in one array by band (edge i runs from vertex i-1 to i).
        m_start.assign(m_bands + 1, 0);
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto [lo, hi] = std::minmax(path[j].Y, path[i].Y);
            for (std::size_t b = BandOf(lo), e = BandOf(hi); b <= e; ++b)
                ++m_start[b + 1];
        }
        for (std::size_t b = 0; b < m_bands; ++b)
            m_start[b + 1] += m_start[b];
        m_edges.resize(m_start[m_bands]);
        std::vector<std::uint32_t> fill(m_start.begin(), m_start.end() - 1);
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto [lo, hi] = std::minmax(path[j].Y, path[i].Y);
            for (std::size_t b = BandOf(lo), e = BandOf(hi); b <= e; ++b)
                m_edges[fill[b]++] = static_cast<std::uint32_t>(i);
        }
    }

    template <int Scale = 1> int Locate(Wide px, Wide py) const
    {
        if (py < Wide(m_y0) * Scale || py > Wide(m_y1) * Scale)
            return -1;
        const Path& path = *m_path;
        // Every edge whose height range holds py also holds the whole unit below it.
        Wide below = py / Scale;
        if (below * Scale > py)
            --below;
        const std::size_t band = BandOf(below), n = path.size();
        bool inside = false;
        for (std::uint32_t k = m_start[band]; k < m_start[band + 1]; ++k) {
            const std::size_t i = m_edges[k], j = i == 0 ? n - 1 : i - 1;
            if (OnEdgeOrCross<Scale>(px, py, path[j], path[i], inside))
                return 0;
        }
        return inside ? 1 : -1;
    }

    // The same answer in 64-bit arithmetic, for a path and point within Small's range: their
    // differences stay under 2^31, the products under 2^62 and the cross product under 2^63.
    int LocateSmall(std::int64_t px, std::int64_t py) const
    {
        if (py < m_y0 || py > m_y1)
            return -1;
        const Path& path = *m_path;
        const std::size_t band = BandOf(py), n = path.size();
        bool inside = false;
        for (std::uint32_t k = m_start[band]; k < m_start[band + 1]; ++k) {
            const IntPoint& a = path[m_edges[k] == 0 ? n - 1 : m_edges[k] - 1];
            const IntPoint& b = path[m_edges[k]];
            const std::int64_t cross = (b.X - a.X) * (py - a.Y) - (px - a.X) * (b.Y - a.Y);
            if (cross == 0 && std::min(a.X, b.X) <= px && px <= std::max(a.X, b.X) &&
                std::min(a.Y, b.Y) <= py && py <= std::max(a.Y, b.Y))
                return 0;
            if ((a.Y > py) != (b.Y > py) && (cross > 0) == (b.Y > a.Y))
                inside = !inside;
        }
        return inside ? 1 : -1;
    }
    bool AllSmall() const { return m_small; }
    static bool Small(std::int64_t x, std::int64_t y)
    {
        constexpr std::int64_t kLimit = std::int64_t(1) << 30;
        return x > -kLimit && x < kLimit && y > -kLimit && y < kLimit;
    }

private:
    // Monotonic in y, so an edge filed under the bands of its two ends is in every band between.
    std::size_t BandOf(Wide y) const
    {
        const double at = double(y - m_y0) * m_scale;
        return std::min(m_bands - 1, static_cast<std::size_t>(std::max(0.0, at)));
    }

    const Path* m_path;
    std::int64_t m_y0 = 0, m_y1 = 0;
    std::size_t m_bands = 1;
    bool m_small = true; // every point within Small's range
    double m_scale = 1.0;
    std::vector<std::uint32_t> m_start; // first edge of each band, one past the end last
    std::vector<std::uint32_t> m_edges;
};

} // namespace detail

using detail::BandIndex;

namespace {

// Contours this long get a band index before they are located against.
constexpr std::size_t kIndexedSize = 24;

struct Box
{
    std::int64_t x0, y0, x1, y1;
    bool Within(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};

Box BoxOf(const Path& path)
{
    Box b{path[0].X, path[0].Y, path[0].X, path[0].Y};
    for (const IntPoint& p : path) {
        b.x0 = std::min(b.x0, p.X);
        b.y0 = std::min(b.y0, p.Y);
        b.x1 = std::max(b.x1, p.X);
        b.y1 = std::max(b.y1, p.Y);
    }
    return b;
}

// Whether the point lies within two units of an edge of the path: as far as the rounding of a
// crossing point to whole units can carry a vertex across an edge it touches.
bool NearBoundary(const IntPoint& p, const Path& path)
{
    constexpr long double kReach2 = 4.0L;
    for (std::size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
        const long double dx = static_cast<long double>(path[i].X) - path[j].X;
        const long double dy = static_cast<long double>(path[i].Y) - path[j].Y;
        const long double px = static_cast<long double>(p.X) - path[j].X;
        const long double py = static_cast<long double>(p.Y) - path[j].Y;
        const long double len2 = dx * dx + dy * dy, t = px * dx + py * dy;
        long double d2 = 0;
        if (t <= 0 || len2 == 0) {
            d2 = px * px + py * py;
        } else if (t >= len2) {
            d2 = (px - dx) * (px - dx) + (py - dy) * (py - dy);
        } else {
            const long double cross = px * dy - py * dx;
            d2 = cross * cross / len2;
        }
        if (d2 <= kReach2)
            return true;
    }
    return false;
}

// Whether the contour `inner` lies inside `outer` (1), outside (-1), or cannot be told (0).
// Result contours do not cross, except by the rounding of crossing points to whole units: a hole
// that touches its outer boundary where two input rings cross can have a vertex a unit across it,
// and two nearly equal contours weave across each other's edges. Vertices on both sides leave the
// answer open unless those of one side all lie within that rounding of outer's boundary. A spread
// sample of the vertices votes for long contours; edge midpoints decide only when every vertex lies
// on outer's boundary.
int LiesInside(const Path& inner, const Path& outer, const BandIndex* index)
{
    const auto locate = [&](Wide px, Wide py) {
        return index ? index->Locate(px, py) : Locate(px, py, outer);
    };
    constexpr std::size_t kVoters = 33;
    const std::size_t step = std::max<std::size_t>(1, inner.size() / kVoters);
    int in = 0, out = 0;
    for (std::size_t i = 0; i < inner.size(); i += step) {
        const int at = locate(inner[i].X, inner[i].Y);
        in += at > 0;
        out += at < 0;
    }
    if (in > 0 && out > 0) {
        // Rare: vote again, leaving out the vertices that rounding may have carried across.
        in = out = 0;
        for (std::size_t i = 0; i < inner.size(); i += step) {
            const int at = locate(inner[i].X, inner[i].Y);
            if (at != 0 && !NearBoundary(inner[i], outer)) {
                in += at > 0;
                out += at < 0;
            }
        }
        if ((in > 0 && out > 0) || in == out)
            return 0;
        return in > out ? 1 : -1;
    }
    if (in != out)
        return in > out ? 1 : -1;
    for (std::size_t i = 0, j = inner.size() - 1; i < inner.size(); j = i++) {
        const Wide mx = (Wide(inner[i].X) + inner[j].X) / 2, my = (Wide(inner[i].Y) + inner[j].Y) / 2;
        if (const int at = locate(mx, my); at != 0)
            return at;
    }
    return -1;
}

bool Overlaps(const Box& a, const Box& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Whether a vertex or an edge midpoint of `path` lies strictly inside `other`. Contours do not
// cross, so an edge can run through other's inside between two vertices only when both lie on its
// boundary: only those midpoints are located, in half units so that they stay exact.
bool ReachesInto(const Path& path, const Path& other, const Box& otherBox, const BandIndex* otherIndex)
{
    const auto locate = [&](const IntPoint& p) {
        if (p.X < otherBox.x0 || p.X > otherBox.x1 || p.Y < otherBox.y0 || p.Y > otherBox.y1)
            return -1;
        return otherIndex ? otherIndex->Locate(p.X, p.Y) : Locate(p.X, p.Y, other);
    };
    int before = locate(path.back());
    for (std::size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
        const int at = locate(path[i]);
        if (at > 0)
            return true;
        if (at == 0 && before == 0) {
            const Wide mx = Wide(path[i].X) + path[j].X, my = Wide(path[i].Y) + path[j].Y;
            if ((otherIndex ? otherIndex->Locate<2>(mx, my) : Locate<2>(mx, my, other)) > 0)
                return true;
        }
        before = at;
    }
    return false;
}

// ClipperLib without strict simplicity can emit a filled piece that touches its neighbour along an
// edge as a contour of its own running the wrong way, and file it wrongly in its tree. Its result
// contours do not cross, so the nesting among them decides instead: a contour inside an even number
// of others bounds filled area, inside an odd number a hole. parents receives each contour's
// innermost container (-1 for none); the result holds the hole flags. Where edges are shared it can
// also return two contours that overlap without either holding the other, which no flag can
// describe: *overlap is then set (when given) and the flags are not to be trusted.
std::vector<bool> NestContours(const Paths& paths, std::vector<std::ptrdiff_t>& parents,
                               bool* overlap = nullptr)
{
    const std::size_t n = paths.size();
    std::vector<double> areas(n);
    std::vector<Box> boxes(n);
    // Contours by the left side of their boxes: a sweep meets only the pairs whose x ranges overlap.
    std::vector<std::size_t> byLeft;
    byLeft.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        areas[i] = std::fabs(Area(paths[i]));
        if (paths[i].size() >= 3) {
            boxes[i] = BoxOf(paths[i]);
            byLeft.push_back(i);
        }
    }
    std::sort(byLeft.begin(), byLeft.end(),
              [&boxes](std::size_t a, std::size_t b) { return boxes[a].x0 < boxes[b].x0; });
    std::vector<int> depth(n, 0);
    std::vector<bool> unsure(n, false);
    std::vector<std::unique_ptr<BandIndex>> index(n);
    const auto indexOf = [&](std::size_t i) {
        if (!index[i] && paths[i].size() >= kIndexedSize)
            index[i] = std::make_unique<BandIndex>(paths[i]);
        return index[i].get();
    };
    parents.assign(n, -1);
    for (std::size_t k = 0; k < byLeft.size(); ++k) {
        for (std::size_t m = k + 1; m < byLeft.size() && boxes[byLeft[m]].x0 < boxes[byLeft[k]].x1; ++m) {
            // Only a larger contour can hold another one.
            std::size_t i = byLeft[k], j = byLeft[m];
            if (areas[i] > areas[j])
                std::swap(i, j);
            if (!(areas[j] > areas[i]) || !Overlaps(boxes[i], boxes[j]))
                continue;
            int inside = -1;
            if (boxes[i].Within(boxes[j]))
                inside = LiesInside(paths[i], paths[j], indexOf(j));
            if (inside == 0)
                unsure[i] = true;
            if (inside < 0 && overlap && !*overlap)
                *overlap = ReachesInto(paths[i], paths[j], boxes[j], indexOf(j)) ||
                           ReachesInto(paths[j], paths[i], boxes[i], indexOf(i));
            if (inside <= 0)
                continue;
            ++depth[i];
            // Of equally small containers the first one in the list, whatever order the sweep takes.
            const std::ptrdiff_t p = parents[i];
            if (p < 0 || areas[j] < areas[std::size_t(p)] ||
                (areas[j] == areas[std::size_t(p)] && std::ptrdiff_t(j) < p))
                parents[i] = std::ptrdiff_t(j);
        }
    }
    std::vector<bool> holes(n);
    // Where the nesting cannot be told, ClipperLib's own direction stands.
    for (std::size_t i = 0; i < n; ++i)
        holes[i] = unsure[i] ? !Orientation(paths[i]) : depth[i] % 2 == 1;
    return holes;
}

// Orients every result contour by its nesting, so that the sign of its area tells a hole.
void OrientByNesting(Paths& paths)
{
    std::vector<std::ptrdiff_t> parents;
    const std::vector<bool> holes = NestContours(paths, parents);
    for (std::size_t i = 0; i < paths.size(); ++i)
        OrientAs(paths[i], holes[i]);
}

// The contours filed depth-first by their nesting, each oriented by it, so that every hole
// follows the outer boundary it lies in.
FlaggedPaths DepthFirst(Paths flat, const std::vector<bool>& holes,
                        const std::vector<std::ptrdiff_t>& parents)
{
    std::vector<std::vector<std::size_t>> children(flat.size());
    std::vector<std::size_t> stack;
    for (std::size_t i = flat.size(); i-- > 0;) {
        if (parents[i] < 0)
            stack.push_back(i);
        else
            children[std::size_t(parents[i])].push_back(i);
    }
    FlaggedPaths out;
    out.paths.reserve(flat.size());
    std::vector<int> placed(flat.size(), -1); // where each contour went in out
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        placed[i] = static_cast<int>(out.paths.size());
        // A parent is always placed before its children.
        out.parents.push_back(parents[i] < 0 ? -1 : placed[std::size_t(parents[i])]);
        OrientAs(flat[i], holes[i]);
        out.paths.push_back(std::move(flat[i]));
        out.holes.push_back(holes[i]);
        stack.insert(stack.end(), children[i].rbegin(), children[i].rend());
    }
    return out;
}

FlaggedPaths DepthFirst(Paths flat)
{
    std::vector<std::ptrdiff_t> parents;
    const std::vector<bool> holes = NestContours(flat, parents);
    return DepthFirst(std::move(flat), holes, parents);
}

// A Boolean's result contours with their nesting: each oriented by it, its hole flag and its
// innermost container.
struct Nested
{
    Paths paths;
    std::vector<bool> holes;
    std::vector<std::ptrdiff_t> parents;
};

Nested NestedBoolean(ClipType type, const Paths& subject, const Paths& clip, FillType fill)
{
    ClipperLib::Paths solution;
    Run(type, subject, clip, fill, solution);
    // Where the operands share edges, ClipperLib can return a contour that runs over itself: its
    // even-odd area is right, but no direction or flag can say so. Its own union of such a result
    // with itself comes back in simple pieces.
    const auto normalise = [&] {
        ClipperLib::Paths again;
        Run(ClipType::Union, FromClipper(solution), {}, FillType::EvenOdd, again);
        solution.swap(again);
    };
    if (std::any_of(solution.begin(), solution.end(), RunsOverItself))
        normalise();
    const ZLookup z(subject, clip);
    const auto convert = [&] {
        Paths out;
        out.reserve(solution.size());
        for (const ClipperLib::Path& path : solution)
            out.push_back(FromClipper(path, z));
        return out;
    };
    Nested r;
    r.paths = convert();
    bool overlap = false;
    r.holes = NestContours(r.paths, r.parents, &overlap);
    // Contours that overlap without nesting come apart the same way. The union's own crossing
    // points are rounded too, so a result normalised for touching itself can still hold two nearly
    // equal contours that weave across each other.
    if (overlap) {
        normalise();
        r.paths = convert();
        r.holes = NestContours(r.paths, r.parents);
    }
    for (std::size_t i = 0; i < r.paths.size(); ++i)
        OrientAs(r.paths[i], r.holes[i]);
    return r;
}

// ClipperLib's offset as it emits it; Z of the input vertices carried over.
Paths OffsetUnoriented(const Paths& paths, double delta, const OffsetOptions& options)
{
    ClipperLib::Paths solution;
    try {
        ClipperLib::ClipperOffset offset(options.miterLimit, options.arcTolerance);
        offset.AddPaths(ToClipper(paths), ToClipper(options.join), ToClipper(options.end));
        offset.Execute(solution, delta);
    } catch (const ClipperLib::clipperException& e) {
        throw vx::Exception((std::string("ClipperLib: ") + e.what()).c_str());
    }
    const ZLookup z(paths, {});
    Paths out;
    out.reserve(solution.size());
    for (const ClipperLib::Path& path : solution)
        out.push_back(FromClipper(path, z));
    return out;
}

} // namespace

std::int64_t ToUnits(double v, double scale)
{
    const double scaled = v * scale;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= static_cast<double>(kMaxCoord))
        return kMaxCoord;
    if (scaled <= -static_cast<double>(kMaxCoord))
        return -kMaxCoord;
    return static_cast<std::int64_t>(scaled); // truncates toward zero
}

double Area(const Path& path)
{
    const std::size_t n = path.size();
    if (n < 3)
        return 0.0;
    double a = 0.0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        a += (static_cast<double>(path[j].X) + static_cast<double>(path[i].X)) *
             (static_cast<double>(path[j].Y) - static_cast<double>(path[i].Y));
    return -a * 0.5;
}

bool Orientation(const Path& path)
{
    return Area(path) >= 0.0;
}

void ReversePath(Path& path)
{
    std::reverse(path.begin(), path.end());
}

void OrientAs(Path& path, bool hole)
{
    if (Orientation(path) == hole)
        ReversePath(path);
}

Paths Boolean(ClipType type, const Paths& subject, const Paths& clip, FillType fill)
{
    ClipperLib::Paths solution;
    Run(type, subject, clip, fill, solution);
    const ZLookup z(subject, clip);
    Paths out;
    out.reserve(solution.size());
    for (const ClipperLib::Path& path : solution)
        out.push_back(FromClipper(path, z));
    return out;
}

Paths BooleanNested(ClipType type, const Paths& subject, const Paths& clip, FillType fill)
{
    return NestedBoolean(type, subject, clip, fill).paths;
}

FlaggedPaths BooleanTree(ClipType type, const Paths& subject, const Paths& clip, FillType fill)
{
    // The nesting found for the orientation files the tree as well.
    Nested r = NestedBoolean(type, subject, clip, fill);
    return DepthFirst(std::move(r.paths), r.holes, r.parents);
}

Paths Offset(const Paths& paths, double delta, const OffsetOptions& options)
{
    Paths out = OffsetUnoriented(paths, delta, options);
    OrientByNesting(out);
    return out;
}

FlaggedPaths OffsetTree(const Paths& paths, double delta, const OffsetOptions& options)
{
    return DepthFirst(OffsetUnoriented(paths, delta, options));
}

Paths SimplifyPolygons(const Paths& paths, FillType fill)
{
    ClipperLib::Paths solution;
    Guarded([&] { ClipperLib::SimplifyPolygons(ToClipper(paths), solution, ToClipper(fill)); });
    return FromClipper(solution, ZLookup(paths, {}));
}

Paths SimplifyPolygon(const Path& path, FillType fill)
{
    return SimplifyPolygons(Paths{path}, fill);
}

Paths CleanPolygons(const Paths& paths, double distance)
{
    ClipperLib::Paths cleaned;
    ClipperLib::CleanPolygons(ToClipper(paths), cleaned, distance);
    return FromClipper(cleaned, ZLookup(paths, {}));
}

int LocatePoint(const IntPoint& point, const Path& path)
{
    if (path.empty())
        return -1;
    return Locate(point.X, point.Y, path);
}

// The index points into the path beside it, so both stay where they were made.
struct PathLocator::Impl
{
    explicit Impl(const Path& p) : path(p), index(path) {}
    Path path;
    BandIndex index;
};

PathLocator::PathLocator(const Path& path) : m_impl(path.empty() ? nullptr : std::make_unique<Impl>(path)) {}
PathLocator::PathLocator(PathLocator&&) noexcept = default;
PathLocator& PathLocator::operator=(PathLocator&&) noexcept = default;
PathLocator::~PathLocator() = default;

int PathLocator::Locate(const IntPoint& point) const
{
    if (!m_impl)
        return -1;
    const BandIndex& index = m_impl->index;
    return index.AllSmall() && BandIndex::Small(point.X, point.Y) ? index.LocateSmall(point.X, point.Y)
                                                                  : index.Locate(point.X, point.Y);
}

Paths MinkowskiSum(const Path& pattern, const Path& path, bool pathIsClosed)
{
    ClipperLib::Paths solution;
    Guarded([&] { ClipperLib::MinkowskiSum(ToClipper(pattern), ToClipper(path), solution, pathIsClosed); });
    return FromClipper(solution);
}

Paths ClipOpenPaths(ClipType type, const Paths& openSubject, const Paths& clip, FillType fill)
{
    ClipperLib::PolyTree tree;
    Guarded([&] {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(ToClipper(openSubject), ClipperLib::ptSubject, false);
        clipper.AddPaths(ToClipper(clip), ClipperLib::ptClip, true);
        clipper.Execute(ToClipper(type), tree, ToClipper(fill), ToClipper(fill));
    });
    ClipperLib::Paths open;
    ClipperLib::OpenPathsFromPolyTree(tree, open);
    return FromClipper(open, ZLookup(openSubject, clip));
}

Path ToPath(const CPolyline& polyline)
{
    Path path;
    path.reserve(polyline.Size());
    for (std::size_t i = 0; i < polyline.Size(); ++i) {
        const Point& p = polyline[i];
        path.push_back({ToUnits(p.x), ToUnits(p.y), ToUnits(p.z)});
    }
    return path;
}

Path ToPath(const CPolyline2d& polyline)
{
    Path path;
    path.reserve(polyline.Size());
    for (const Point2d& p : polyline.GetPoints())
        path.push_back({ToUnits(p.x), ToUnits(p.y), 0});
    return path;
}

Path ToContour(const CPolyline& polyline, bool hole)
{
    Path path = ToPath(polyline);
    OrientAs(path, hole);
    return path;
}

Path ToContour(const CPolyline2d& polyline, bool hole)
{
    Path path = ToPath(polyline);
    OrientAs(path, hole);
    return path;
}

CPolyline ToPolyline(const Path& path)
{
    CPolyline out;
    out.Reserve(path.size());
    for (const IntPoint& p : path)
        out.AddPoint(p.X / kUnitsPerMm, p.Y / kUnitsPerMm, p.Z / kUnitsPerMm);
    return out;
}

CPolyline2d ToPolyline2d(const Path& path)
{
    CPolyline2d out;
    out.Reserve(path.size());
    for (const IntPoint& p : path)
        out.AddPoint(p.X / kUnitsPerMm, p.Y / kUnitsPerMm);
    return out;
}

} // namespace vx::clip
