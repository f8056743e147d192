#pragma once
// Points and vectors in 3D (double and float) and 2D, and tables that number distinct points.
//
// The types are plain coordinate triples/pairs without virtual functions: vectors of them are read
// elsewhere as packed coordinate arrays. `==` is the system-wide tolerant equality (distance at most
// kPointTolerance); exact comparison is IsIdentical.

#include "geom/tolerance.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <vector>

struct Pointf;
struct Point2d;

struct Point
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Point() = default;
    Point(double px, double py, double pz) : x(px), y(py), z(pz) {}
    explicit Point(const double* p) : x(p[0]), y(p[1]), z(p[2]) {}
    explicit Point(const Pointf& p);
    explicit Point(const Point2d& p);
    Point(const Point2d& p, double pz);

    Point operator+(const Point& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Point operator-(const Point& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Point operator*(double s) const { return {x * s, y * s, z * s}; }
    Point operator/(double s) const { return {x / s, y / s, z / s}; }
    Point& operator+=(const Point& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Point& operator-=(const Point& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    Point& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Point& operator/=(double s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    double DistanceSquared(const Point& b) const
    {
        const double dx = x - b.x, dy = y - b.y, dz = z - b.z;
        return dx * dx + dy * dy + dz * dz;
    }
    double Distance(const Point& b) const { return std::sqrt(DistanceSquared(b)); }
    double DistanceSquared2D(const Point& b) const
    {
        const double dx = x - b.x, dy = y - b.y;
        return dx * dx + dy * dy;
    }
    double Distance2D(const Point& b) const { return std::sqrt(DistanceSquared2D(b)); }
    double Length() const { return std::sqrt(x * x + y * y + z * z); }

    // NaN makes both == and != false.
    bool operator==(const Point& b) const { return Distance(b) <= vx::kPointTolerance; }
    bool operator!=(const Point& b) const { return Distance(b) > vx::kPointTolerance; }
    bool IsIdentical(const Point& b) const { return x == b.x && y == b.y && z == b.z; }

    Point Cross(const Point& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
    // z of the cross product: positive when b lies counter-clockwise of this vector.
    double Cross2D(const Point& b) const { return x * b.y - b.x * y; }

    // Throws "ERROR: Point::MakeUnit(), Point=<0,0,0>" (const char*) at length exactly 0.
    bool MakeUnit();
    // At length exactly 0 leaves the value and returns false.
    bool Normalize();

    // 1 gives y, 2 gives z, anything else x.
    double Get(int axis) const { return axis == 1 ? y : axis == 2 ? z : x; }
    void Set(double px, double py, double pz)
    {
        x = px;
        y = py;
        z = pz;
    }

    void RotateX(double radians);
    void RotateY(double radians);
    void RotateZ(double radians);
    Point RotatedX(double radians) const;
    Point RotatedY(double radians) const;
    Point RotatedZ(double radians) const;
    void RotateXDegrees(double degrees);
    void RotateYDegrees(double degrees);
    void RotateZDegrees(double degrees);
};

// Single precision: differences and squares are float, their sum and root double.
struct Pointf
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Pointf() = default;
    Pointf(float px, float py, float pz) : x(px), y(py), z(pz) {}
    explicit Pointf(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}
    explicit Pointf(const Point& p)
        : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z))
    {}
    explicit Pointf(const Point2d& p);

    Pointf operator+(const Pointf& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Pointf operator-(const Pointf& b) const { return {x - b.x, y - b.y, z - b.z}; }
    // The scalar is rounded to float first: a Pointf times 0.1 uses 0.1f.
    Pointf operator*(double s) const
    {
        const float f = static_cast<float>(s);
        return {x * f, y * f, z * f};
    }
    Pointf operator/(double s) const
    {
        const float f = static_cast<float>(s);
        return {x / f, y / f, z / f};
    }
    Pointf& operator+=(const Pointf& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Pointf& operator-=(const Pointf& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    Pointf& operator*=(double s)
    {
        const float f = static_cast<float>(s);
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    Pointf& operator/=(double s)
    {
        const float f = static_cast<float>(s);
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }

    double DistanceSquared(const Pointf& b) const
    {
        const float dx = x - b.x, dy = y - b.y, dz = z - b.z;
        return double(dx * dx) + double(dy * dy) + double(dz * dz);
    }
    double Distance(const Pointf& b) const { return std::sqrt(DistanceSquared(b)); }
    double DistanceSquared2D(const Pointf& b) const
    {
        const float dx = x - b.x, dy = y - b.y;
        return double(dx * dx) + double(dy * dy);
    }
    double Distance2D(const Pointf& b) const { return std::sqrt(DistanceSquared2D(b)); }
    double Length() const { return std::sqrt(double(x * x + y * y + z * z)); }

    bool operator==(const Pointf& b) const { return Distance(b) <= vx::kPointTolerance; }
    bool operator!=(const Pointf& b) const { return Distance(b) > vx::kPointTolerance; }
    bool IsIdentical(const Pointf& b) const { return x == b.x && y == b.y && z == b.z; }

    Pointf Cross(const Pointf& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
    double Cross2D(const Pointf& b) const { return double(x * b.y - b.x * y); }

    // Throws "ERROR: Pointf::MakeUnit(), Point=<0,0,0>" (const char*) at length exactly 0.
    bool MakeUnit();
    bool Normalize();

    void Set(float px, float py, float pz)
    {
        x = px;
        y = py;
        z = pz;
    }

    void RotateX(double radians);
    void RotateY(double radians);
    void RotateZ(double radians);
    void RotateXDegrees(double degrees);
    void RotateYDegrees(double degrees);
    void RotateZDegrees(double degrees);
};

struct Point2d
{
    double x = 0.0;
    double y = 0.0;

    Point2d() = default;
    Point2d(double px, double py) : x(px), y(py) {}
    explicit Point2d(const double* p) : x(p[0]), y(p[1]) {}
    explicit Point2d(const Point& p) : x(p.x), y(p.y) {}

    Point2d operator+(const Point2d& b) const { return {x + b.x, y + b.y}; }
    Point2d operator-(const Point2d& b) const { return {x - b.x, y - b.y}; }
    Point2d operator*(double s) const { return {x * s, y * s}; }
    Point2d operator/(double s) const { return {x / s, y / s}; }
    Point2d& operator+=(const Point2d& b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    Point2d& operator-=(const Point2d& b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    Point2d& operator*=(double s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Point2d& operator/=(double s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    double DistanceSquared(const Point2d& b) const
    {
        const double dx = x - b.x, dy = y - b.y;
        return dx * dx + dy * dy;
    }
    double Distance(const Point2d& b) const { return std::sqrt(DistanceSquared(b)); }
    // Distance in XY to a 3D point.
    double Distance(const Point& b) const { return Distance(Point2d(b)); }
    double Length() const { return std::sqrt(x * x + y * y); }

    bool operator==(const Point2d& b) const { return Distance(b) <= vx::kPointTolerance; }
    bool operator!=(const Point2d& b) const { return Distance(b) > vx::kPointTolerance; }
    bool IsIdentical(const Point2d& b) const { return x == b.x && y == b.y; }

    double Cross(const Point2d& b) const { return x * b.y - b.x * y; }

    // Throws "ERROR: Point2d::MakeUnit(), Point=<0,0>" (const char*) at length exactly 0.
    bool MakeUnit();
    bool Normalize();

    // Counter-clockwise about the origin.
    void Rotate(double radians);
    void RotateDegrees(double degrees);
};

inline Point::Point(const Pointf& p) : x(p.x), y(p.y), z(p.z) {}
inline Point::Point(const Point2d& p) : x(p.x), y(p.y), z(0.0) {}
inline Point::Point(const Point2d& p, double pz) : x(p.x), y(p.y), z(pz) {}
inline Pointf::Pointf(const Point2d& p) : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(0.0f) {}

// "<x,y,z>" with three decimals; the stream's flags are restored, its precision stays at 3.
std::ostream& operator<<(std::ostream& os, const Point& p);
std::ostream& operator<<(std::ostream& os, const Pointf& p);
std::ostream& operator<<(std::ostream& os, const Point2d& p);

namespace vx {

namespace detail {

// Shared body of the lookup tables: grid cells of side `tolerance`, the first point of each cell
// kept, indices handed out in order of first insertion.
template <class PointT, std::size_t N> struct PointTable
{
    using Cell = std::array<std::int64_t, N>;

    std::vector<std::vector<std::int64_t>> buckets;
    std::vector<Cell> cells;
    std::vector<PointT> points;
    double scale = 1.0;

protected:
    PointTable(int bucketCount, double tolerance);
    std::int64_t InsertCell(const Cell& cell, const PointT& p);
    std::int64_t CellOf(double v) const;
};

extern template struct PointTable<Point, 3>;
extern template struct PointTable<Point2d, 2>;

} // namespace detail

class PointLookup : public detail::PointTable<Point, 3>
{
public:
    PointLookup(int bucketCount, double tolerance);
    std::int64_t Insert(const Point& p);
    std::int64_t Insert(double x, double y, double z) { return Insert(Point(x, y, z)); }
};

class PointLookup2d : public detail::PointTable<Point2d, 2>
{
public:
    PointLookup2d(int bucketCount, double tolerance);
    std::int64_t Insert(const Point2d& p);
    std::int64_t Insert(double x, double y) { return Insert(Point2d(x, y)); }
};

} // namespace vx
