#pragma once
// The only door to ClipperLib (polyclipping 6). The rest of the core works on the integer paths
// declared here and never sees the library's headers.
//
// The platform's ClipperLib is built without its Z field, so our integer point carries Z itself:
// Booleans give every result vertex that coincides with an input vertex (same X and Y) the Z of
// that input vertex; points that ClipperLib creates at crossings get Z 0.

#include <cstdint>
#include <memory>
#include <vector>

class CPolyline;
class CPolyline2d;

namespace vx::clip {

struct IntPoint
{
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;
};
using Path = std::vector<IntPoint>;
using Paths = std::vector<Path>;

enum class ClipType
{
    Intersection,
    Union,
    Difference, // subject minus clip
    Xor
};

enum class FillType
{
    EvenOdd,
    NonZero,
    Positive,
    Negative
};

enum class JoinType
{
    Square,
    Round,
    Miter
};

enum class EndType
{
    ClosedPolygon,
    ClosedLine,
    OpenButt,
    OpenSquare,
    OpenRound
};

// Largest coordinate magnitude ClipperLib accepts with 64-bit coordinates.
constexpr std::int64_t kMaxCoord = 0x3FFFFFFFFFFFFFFF;

// One integer unit of the millimetre-based sets is a micrometre.
constexpr double kUnitsPerMm = 1000.0;

// v × scale computed in double and truncated toward zero. Values beyond ClipperLib's range are
// clamped to it and NaN gives 0, so no input can make the conversion undefined.
std::int64_t ToUnits(double v, double scale = kUnitsPerMm);

// Signed shoelace area in square units, positive for a counter-clockwise path (y up).
double Area(const Path& path);
// True when Area is >= 0; paths of fewer than three points count as true.
bool Orientation(const Path& path);
void ReversePath(Path& path);
// Reverses the path when its orientation does not match the flag: outer boundaries end
// counter-clockwise, holes clockwise.
void OrientAs(Path& path, bool hole);

// Boolean of two path lists, both filled by the given rule. ClipperLib is used with no options
// (collinear points dropped, results not forced strictly simple); its paths come back as it
// emits them.
Paths Boolean(ClipType type, const Paths& subject, const Paths& clip, FillType fill = FillType::EvenOdd);
// The same with result paths oriented by their nesting: counter-clockwise where they bound filled
// area, clockwise around holes. A path that runs over itself is first split by a second pass.
Paths BooleanNested(ClipType type, const Paths& subject, const Paths& clip,
                    FillType fill = FillType::EvenOdd);

// The same, flagging each result path as hole or outer boundary by its nesting. Paths come
// depth-first: every hole follows the outer boundary it lies in.
struct FlaggedPaths
{
    Paths paths;
    std::vector<bool> holes;  // one per path
    std::vector<int> parents; // index of the enclosing path, -1 at the top of the tree
};
FlaggedPaths BooleanTree(ClipType type, const Paths& subject, const Paths& clip,
                         FillType fill = FillType::EvenOdd);

// The paths united by the fill rule into strictly simple polygons (ClipperLib's
// SimplifyPolygons); one path alone is split where it touches or crosses itself.
Paths SimplifyPolygons(const Paths& paths, FillType fill = FillType::EvenOdd);
Paths SimplifyPolygon(const Path& path, FillType fill = FillType::EvenOdd);

// Each path without the vertices that lie within distance units of a neighbour, or of the
// line through their neighbours (ClipperLib's CleanPolygons). Paths left with fewer than three
// points come back empty.
Paths CleanPolygons(const Paths& paths, double distance = 1.415);

// The open subject paths clipped by the closed clip paths: the open pieces of ClipperLib's
// polygon tree, in its order.
Paths ClipOpenPaths(ClipType type, const Paths& openSubject, const Paths& clip,
                    FillType fill = FillType::EvenOdd);

// Where the point lies against the closed path: 1 inside, 0 on its boundary, -1 outside. Exact.
int LocatePoint(const IntPoint& point, const Path& path);

// A closed path kept for locating many points against it: its edges filed by horizontal bands,
// so that each point looks only at the edges level with it. Answers as LocatePoint.
class PathLocator
{
public:
    explicit PathLocator(const Path& path);
    PathLocator(PathLocator&&) noexcept;
    PathLocator& operator=(PathLocator&&) noexcept;
    ~PathLocator();

    int Locate(const IntPoint& point) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// ClipperLib's MinkowskiSum of the pattern along the path: the union, filled non-zero, of the
// quadrilaterals the pattern's edges sweep between consecutive path points (the closing edge
// included when pathIsClosed).
Paths MinkowskiSum(const Path& pattern, const Path& path, bool pathIsClosed);

struct OffsetOptions
{
    JoinType join = JoinType::Round;
    EndType end = EndType::ClosedPolygon;
    double miterLimit = 2.0;
    double arcTolerance = 0.25; // integer units
};

// Grows (positive delta) or shrinks the area of the paths by delta integer units. For closed
// polygons ClipperLib takes the orientation of the lowest outer path as the outer one.
Paths Offset(const Paths& paths, double delta, const OffsetOptions& options = {});
// The same offset filed as BooleanTree files a Boolean's result: depth-first, holes flagged,
// each contour oriented by its nesting.
FlaggedPaths OffsetTree(const Paths& paths, double delta, const OffsetOptions& options = {});

// Polylines as integer paths at kUnitsPerMm: one point per polyline point, in order, a repeated
// closing point included; x, y (and z of a CPolyline) each by ToUnits; Z 0 from a CPolyline2d.
Path ToPath(const CPolyline& polyline);
Path ToPath(const CPolyline2d& polyline);
// ToPath oriented by OrientAs: the contour form of the integer polygon sets.
Path ToContour(const CPolyline& polyline, bool hole);
Path ToContour(const CPolyline2d& polyline, bool hole);
// Back to polylines, every coordinate divided by kUnitsPerMm, no point added.
CPolyline ToPolyline(const Path& path);
CPolyline2d ToPolyline2d(const Path& path);

} // namespace vx::clip
