#pragma once
// Shared by the tests of the double and single precision polylines: building a polyline from a
// list, exact comparison, and the row of a point-reduction table.

#include <cstddef>
#include <initializer_list>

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
