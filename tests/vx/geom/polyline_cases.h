#pragma once
// Shared by the tests of the double and single precision polylines and the simplification
// benchmark: building a polyline from a list, exact comparison, the row of a point-reduction
// table, and the noisy circle that simplification is measured on.

#include "geom/polyline/Polyline.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <random>

template <class Poly, class Pt> Poly MakePolyline(std::initializer_list<Pt> points)
{
    Poly p;
    for (const Pt& q : points)
        p.Add(q);
    return p;
}

template <class Poly> bool SamePoints(const Poly& a, const Poly& b)
{
    if (a.Size() != b.Size())
        return false;
    for (std::size_t i = 0; i < a.Size(); ++i)
        if (!a[i].IsIdentical(b[i]))
            return false;
    return true;
}

template <class Poly> struct ReductionCase
{
    const char* name;
    Poly in;
    double tolerance;
    int removed;
    Poly out;
};

// A circle of radius 50 with radial noise of up to ±noise, closed on its first point.
inline CPolyline NoisyCircle(std::size_t n, std::mt19937_64& rng, double noise)
{
    const double pi = 3.14159265358979323846;
    std::uniform_real_distribution<double> jitter(-noise, noise);
    CPolyline c;
    c.Reserve(n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double a = 2 * pi * double(i) / double(n - 1), r = 50 + jitter(rng);
        c.AddPoint(r * std::cos(a), r * std::sin(a), 0.0);
    }
    c.AddPoint(c.GetFront());
    return c;
}
