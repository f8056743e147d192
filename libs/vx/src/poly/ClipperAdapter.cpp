#include "poly/ClipperAdapter.h"

#include "base/Exception.h"
#include "geom/Polyline.h"
#include "geom/Polyline2d.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <unordered_map>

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

FlaggedPaths BooleanTree(ClipType type, const Paths& subject, const Paths& clip, FillType fill)
{
    ClipperLib::PolyTree tree;
    Run(type, subject, clip, fill, tree);
    const ZLookup z(subject, clip);
    FlaggedPaths out;
    out.paths.reserve(static_cast<std::size_t>(tree.Total()));
    std::unordered_map<const ClipperLib::PolyNode*, int> indexOf;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        if (node->IsOpen())
            continue;
        const auto parent = indexOf.find(node->Parent);
        out.parents.push_back(parent == indexOf.end() ? -1 : parent->second);
        indexOf[node] = static_cast<int>(out.paths.size());
        out.paths.push_back(FromClipper(node->Contour, z));
        out.holes.push_back(node->IsHole());
    }
    return out;
}

Paths Offset(const Paths& paths, double delta, const OffsetOptions& options)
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
