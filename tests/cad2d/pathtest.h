#pragma once
// Small paths the curve path tests share.

#include "cad2d/path.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace pathtest {

// M A(0,0), L B(10,0), L C(10,10), L D(0,10), the closing straight cubic back to A, CLOSE.
inline path closedSquare()
{
    path p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(10, 10);
    p.lineTo(0, 10);
    p.close();
    return p;
}

// Five nodes along the x axis at 0, 1, 2, 3, 4, alternating lines and cubics.
inline path openFive()
{
    path p;
    p.moveTo(0, 0);
    p.lineTo(1, 0);
    p.cubicTo(2, 0, 1.3, 0.5, 1.7, 0.5);
    p.lineTo(3, 0);
    p.straightCubicTo(4, 0);
    return p;
}

inline std::vector<std::int32_t> types(const path& p)
{
    std::vector<std::int32_t> out;
    for (const pathNode& n : p.data())
        out.push_back(n.type);
    return out;
}

inline std::vector<Point2d> points(const path& p)
{
    std::vector<Point2d> out;
    for (const pathNode& n : p.data())
        out.push_back(n.point);
    return out;
}

// Every field of every node exactly equal.
inline bool identical(const path& a, const path& b)
{
    if (a.nodeCount() != b.nodeCount())
        return false;
    for (int i = 0; i < a.nodeCount(); ++i) {
        const pathNode &x = a.node(i), &y = b.node(i);
        if (!x.cp1.IsIdentical(y.cp1) || !x.cp2.IsIdentical(y.cp2) || !x.point.IsIdentical(y.point) ||
            x.type != y.type || x.behaviour != y.behaviour || x.selected != y.selected)
            return false;
    }
    return true;
}

inline bool near(const Point2d& a, const Point2d& b, double tol = 1e-9)
{
    return a.Distance(b) <= tol;
}

} // namespace pathtest
