#pragma once
// Axis-aligned boxes. A box starts empty (invalid) and grows by points and boxes. The 3D box keeps
// a validity flag per axis so that it can be grown one axis at a time; tests, InflateXY and the
// box-with-box Include need all three. Overlap tests look at X and Y only: in this program a Z
// overlap rarely means anything.

#include "geom/Primitives.h"

namespace vx {

struct Bounds
{
    Point min;
    Point max;
    bool validX = false;
    bool validY = false;
    bool validZ = false;

    Bounds() = default;
    Bounds(const Point& a, const Point& b);

    void Clear() { *this = Bounds(); }

    // Starts afresh from the point when any axis is unset (single-axis ranges are dropped).
    void Include(const Point& p);
    void Include(double x, double y, double z) { Include(Point(x, y, z)); }
    // Nothing when the other box is invalid.
    void Include(const Bounds& b);
    Bounds& operator+=(const Point& p)
    {
        Include(p);
        return *this;
    }
    Bounds& operator+=(const Bounds& b)
    {
        Include(b);
        return *this;
    }
    Bounds operator+(const Bounds& b) const;

    void IncludeX(double v);
    void IncludeY(double v);
    void IncludeZ(double v);

    Point GetMin() const { return min; }
    Point GetMax() const { return max; }
    Point GetSize() const { return max - min; }
    Point GetCenter() const { return (max + min) / 2.0; }
    double GetVolume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }
    bool IsValid() const { return validX && validY && validZ; }

    // Borders count as inside.
    bool Contains(const Point& p) const;
    bool ContainsXY(const Point& p) const;
    bool Contains(const Bounds& b) const;
    bool ContainsXY(const Bounds& b) const;
    // X and Y only; touching boxes intersect.
    bool Intersects(const Bounds& b) const;
    // The overlap in X and Y with z range [0, 0]; where the boxes miss each other on an axis the
    // result spans the gap. An identical XY footprint returns this box unchanged.
    Bounds Intersection(const Bounds& b) const;

    // Valid boxes only; a negative d shrinks without keeping min below max.
    void InflateXY(double d);
    // Both corners times s; not re-ordered for a negative s.
    void Scale(double s);
    void SetMinZ(double z) { min.z = z; }
    void SetMaxZ(double z) { max.z = z; }

    // Corners equal within the point tolerance and the same validity.
    bool operator==(const Bounds& b) const;
    bool operator!=(const Bounds& b) const { return !(*this == b); }
};

struct Bounds2d
{
    Point2d min;
    Point2d max;
    bool valid = false;

    Bounds2d() = default;
    Bounds2d(const Point2d& a, const Point2d& b);

    void Clear() { *this = Bounds2d(); }

    void Include(const Point2d& p);
    void Include(double x, double y) { Include(Point2d(x, y)); }
    void Include(const Bounds2d& b);
    Bounds2d& operator+=(const Point2d& p)
    {
        Include(p);
        return *this;
    }
    Bounds2d& operator+=(const Bounds2d& b)
    {
        Include(b);
        return *this;
    }
    Bounds2d operator+(const Bounds2d& b) const;

    Point2d GetMin() const { return min; }
    Point2d GetMax() const { return max; }
    Point2d GetSize() const { return max - min; }
    Point2d GetCenter() const { return (max + min) / 2.0; }
    double GetWidth() const { return max.x - min.x; }
    double GetHeight() const { return max.y - min.y; }
    double GetArea() const { return GetWidth() * GetHeight(); }
    bool IsValid() const { return valid; }

    // Contains and ContainsXY are the same test; the 3D point's z is ignored.
    bool Contains(const Point2d& p) const;
    bool Contains(const Point& p) const { return Contains(Point2d(p)); }
    bool ContainsXY(const Point2d& p) const { return Contains(p); }
    bool ContainsXY(const Point& p) const { return Contains(Point2d(p)); }
    bool Contains(const Bounds2d& b) const;
    bool ContainsXY(const Bounds2d& b) const { return Contains(b); }
    bool Intersects(const Bounds2d& b) const;
    Bounds2d Intersection(const Bounds2d& b) const;

    void Inflate(double d);
    void Scale(double s);

    bool operator==(const Bounds2d& b) const;
    bool operator!=(const Bounds2d& b) const { return !(*this == b); }
};

} // namespace vx
