/*
 * Stands in for real geometry behind the drop interface, so that code which drops cutters can be
 * tested on a surface with known heights. Node heights are set first, by a function or one at a
 * time, and each drop then raises a local copy of the position over the nodes, edges and triangles
 * in reach.
 */
#pragma once
// A drop-cutter target for tests: a height grid seen as vertices, edges and triangles (two per
// cell, split along the rising diagonal), dropped on by brute force over the cells under the
// cutter. With pointsOnly the grid is a cloud of vertices alone, which a morphological dilation
// reproduces exactly.

#include "machining/DropCutterTarget.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace testfix {

class GridTarget : public cam::DropCutterTarget
{
public:
    GridTarget(int nx, int ny, double cell, double x0, double y0, bool pointsOnly)
        : m_nx(nx), m_ny(ny), m_cell(cell), m_x0(x0), m_y0(y0), m_pointsOnly(pointsOnly),
          m_z(static_cast<std::size_t>(nx) * ny, 0.0)
    {}

    void Fill(const std::function<double(double, double)>& height)
    {
        for (int j = 0; j < m_ny; ++j)
            for (int i = 0; i < m_nx; ++i)
                m_z[Index(i, j)] = height(X(i), Y(j));
    }

    double X(int i) const { return m_x0 + i * m_cell; }
    double Y(int j) const { return m_y0 + j * m_cell; }
    double& Z(int i, int j) { return m_z[Index(i, j)]; }
    double Z(int i, int j) const { return m_z[Index(i, j)]; }
    Point Vertex(int i, int j) const { return Point(X(i), Y(j), Z(i, j)); }
    int Nx() const { return m_nx; }
    int Ny() const { return m_ny; }

    // The point is written only after a contact; on a miss it keeps all it held. On a hit only
    // height, contact kind and the undropped bit change, so no normal is reported. The unnamed
    // last argument has no effect.
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool) const override
    {
        Point cl = p.Position();
        const double reach = cutter.MaxRadius();
        // The range is widened by one cell on each side and cut to the grid. With cells of 1 from
        // x0 = 0, a centre at 5 and a reach of 1.5 give columns 2 to 8. A cutter far off the grid
        // gets an empty range and the drop returns false.
        const int i0 = std::max(0, static_cast<int>(std::floor((cl.x - reach - m_x0) / m_cell)) - 1);
        const int i1 = std::min(m_nx - 1, static_cast<int>(std::ceil((cl.x + reach - m_x0) / m_cell)) + 1);
        const int j0 = std::max(0, static_cast<int>(std::floor((cl.y - reach - m_y0) / m_cell)) - 1);
        const int j1 = std::min(m_ny - 1, static_cast<int>(std::ceil((cl.y + reach - m_y0) / m_cell)) + 1);
        // Holds the kind of the last element whose drop returned true: 1 for a node, 2 for an
        // edge, 3 for a triangle. Each call works on the height left by those before it.
        int contact = 0;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const Point a = Vertex(i, j);
                if (cutter.DropOnPoint(cl, a))
                    contact = 1;
                if (m_pointsOnly)
                    continue;
                if (i < i1 && cutter.DropOnEdge(cl, a, Vertex(i + 1, j), kEdgeTolerance))
                    contact = 2;
                if (j < j1 && cutter.DropOnEdge(cl, a, Vertex(i, j + 1), kEdgeTolerance))
                    contact = 2;
                if (i < i1 && j < j1) {
                    const Point b = Vertex(i + 1, j), c = Vertex(i + 1, j + 1), d = Vertex(i, j + 1);
                    if (cutter.DropOnEdge(cl, a, c, kEdgeTolerance))
                        contact = 2;
                    if (cutter.DropOnTriangle(cl, a, b, c))
                        contact = 3;
                    if (cutter.DropOnTriangle(cl, a, c, d))
                        contact = 3;
                }
            }
        if (contact == 0)
            return false;
        p.pos.z = static_cast<float>(cl.z);
        p.contact = static_cast<unsigned>(contact);
        p.undropped = 0;
        return true;
    }

private:
    static constexpr double kEdgeTolerance = 0.05;
    // Rows lie one after another. The cast comes before the product, so that large grids do not
    // overflow int.
    std::size_t Index(int i, int j) const { return static_cast<std::size_t>(j) * m_nx + i; }

    int m_nx, m_ny;
    double m_cell, m_x0, m_y0;
    bool m_pointsOnly;
    std::vector<double> m_z;
};

} // namespace testfix
