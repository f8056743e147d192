#include "geom/Primitives.h"
#include "base/require.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace {

constexpr double kPi = 3.14159265358979323846;

double DegreesToRadians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Turns the pair (a, b) counter-clockwise: a' = a·c − b·s, b' = a·s + b·c. The pairs (x, y), (y, z)
// and (z, x) give the rotations about Z, X and Y. Sine and cosine are taken in double and rounded
// to the coordinate type, so float points multiply in single precision.
template <class T> void RotatePair(T& a, T& b, double radians)
{
    const T c = static_cast<T>(std::cos(radians)), s = static_cast<T>(std::sin(radians));
    const T na = a * c - b * s, nb = a * s + b * c;
    a = na;
    b = nb;
}

// Writes "<a,b,...>" in fixed notation with three decimals, keeping the caller's flags.
template <class... T> std::ostream& WriteAngled(std::ostream& os, T... values)
{
    const std::ios_base::fmtflags flags = os.flags();
    os.setf(std::ios_base::fixed, std::ios_base::floatfield);
    os.precision(3);
    os << '<';
    const char* sep = "";
    ((os << sep << values, sep = ","), ...);
    os << '>';
    os.flags(flags);
    return os;
}

// Divides by the length; at length exactly 0 throws zeroError, or returns false when it is null.
// Only exact zero is refused: tiny and NaN lengths are divided by.
template <class P> bool ScaleToUnit(P& p, const char* zeroError)
{
    const double len = p.Length();
    if (len == 0.0) {
        if (zeroError)
            throw zeroError;
        return false;
    }
    p /= len;
    return true;
}

} // namespace

bool Point::MakeUnit()
{
    return ScaleToUnit(*this, "ERROR: Point::MakeUnit(), Point=<0,0,0>");
}
bool Point::Normalize()
{
    return ScaleToUnit(*this, nullptr);
}

void Point::RotateX(double radians)
{
    RotatePair(y, z, radians);
}
void Point::RotateY(double radians)
{
    RotatePair(z, x, radians);
}
void Point::RotateZ(double radians)
{
    RotatePair(x, y, radians);
}

Point Point::RotatedX(double radians) const
{
    Point p = *this;
    p.RotateX(radians);
    return p;
}

Point Point::RotatedY(double radians) const
{
    Point p = *this;
    p.RotateY(radians);
    return p;
}

Point Point::RotatedZ(double radians) const
{
    Point p = *this;
    p.RotateZ(radians);
    return p;
}

void Point::RotateXDegrees(double degrees)
{
    RotateX(DegreesToRadians(degrees));
}
void Point::RotateYDegrees(double degrees)
{
    RotateY(DegreesToRadians(degrees));
}
void Point::RotateZDegrees(double degrees)
{
    RotateZ(DegreesToRadians(degrees));
}

// Length and division both in single precision.
bool Pointf::MakeUnit()
{
    if (!Normalize())
        throw "ERROR: Pointf::MakeUnit(), Point=<0,0,0>";
    return true;
}

bool Pointf::Normalize()
{
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len == 0.0f)
        return false;
    x /= len;
    y /= len;
    z /= len;
    return true;
}

void Pointf::RotateX(double radians)
{
    RotatePair(y, z, radians);
}
void Pointf::RotateY(double radians)
{
    RotatePair(z, x, radians);
}
void Pointf::RotateZ(double radians)
{
    RotatePair(x, y, radians);
}
void Pointf::RotateXDegrees(double degrees)
{
    RotateX(DegreesToRadians(degrees));
}
void Pointf::RotateYDegrees(double degrees)
{
    RotateY(DegreesToRadians(degrees));
}
void Pointf::RotateZDegrees(double degrees)
{
    RotateZ(DegreesToRadians(degrees));
}

bool Point2d::MakeUnit()
{
    return ScaleToUnit(*this, "ERROR: Point2d::MakeUnit(), Point=<0,0>");
}
bool Point2d::Normalize()
{
    return ScaleToUnit(*this, nullptr);
}

void Point2d::Rotate(double radians)
{
    RotatePair(x, y, radians);
}

void Point2d::RotateDegrees(double degrees)
{
    Rotate(DegreesToRadians(degrees));
}

std::ostream& operator<<(std::ostream& os, const Point& p)
{
    return WriteAngled(os, p.x, p.y, p.z);
}
std::ostream& operator<<(std::ostream& os, const Pointf& p)
{
    return WriteAngled(os, p.x, p.y, p.z);
}
std::ostream& operator<<(std::ostream& os, const Point2d& p)
{
    return WriteAngled(os, p.x, p.y);
}

namespace vx {
namespace detail {

template <class PointT, std::size_t N>
PointTable<PointT, N>::PointTable(int bucketCount, double tolerance)
    : buckets(static_cast<std::size_t>(bucketCount > 0 ? bucketCount : 1)), scale(1.0 / tolerance)
{
    VX_REQUIRE(bucketCount >= 1, "a lookup needs a bucket");
    VX_REQUIRE(tolerance > 0.0, "a lookup needs a positive tolerance");
}

// v / tolerance rounded half up. Saturates instead of overflowing the integer conversion, so that
// huge or non-finite coordinates land in an edge cell rather than in undefined behaviour.
template <class PointT, std::size_t N> std::int64_t PointTable<PointT, N>::CellOf(double v) const
{
    const double c = std::floor(v * scale + 0.5);
    constexpr double kLimit = 9.2233720368547748e18; // 2^63
    if (!(c > -kLimit))
        return std::numeric_limits<std::int64_t>::min();
    if (!(c < kLimit))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(c);
}

template <class PointT, std::size_t N>
std::int64_t PointTable<PointT, N>::InsertCell(const Cell& cell, const PointT& p)
{
    // Any function of the cell gives the same indices; this one only spreads cells over buckets.
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const std::int64_t c : cell) {
        h ^= static_cast<std::uint64_t>(c) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
    }
    std::vector<std::int64_t>& bucket = buckets[h % buckets.size()];
    for (const std::int64_t index : bucket) {
        if (cells[static_cast<std::size_t>(index)] == cell)
            return index;
    }
    cells.push_back(cell);
    points.push_back(p);
    const auto index = static_cast<std::int64_t>(cells.size()) - 1;
    bucket.push_back(index);
    return index;
}

template struct PointTable<Point, 3>;
template struct PointTable<Point2d, 2>;

} // namespace detail

PointLookup::PointLookup(int bucketCount, double tolerance) : PointTable(bucketCount, tolerance) {}

std::int64_t PointLookup::Insert(const Point& p)
{
    return InsertCell({CellOf(p.x), CellOf(p.y), CellOf(p.z)}, p);
}

PointLookup2d::PointLookup2d(int bucketCount, double tolerance) : PointTable(bucketCount, tolerance) {}

std::int64_t PointLookup2d::Insert(const Point2d& p)
{
    return InsertCell({CellOf(p.x), CellOf(p.y)}, p);
}

} // namespace vx
