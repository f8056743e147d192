#pragma once
// Links an unordered pool of cutter locations into chains. A chain grows both ways from a seed (the
// first point left in the pool) by stepping to a neighbour within a radius in XY; among several
// it prefers those that keep the material (the side code of each point) on the same side of the
// travel, then the one best aligned with the chain's first step that lies level with the current
// point, or else the best aligned. Points nearer than the chosen one and not behind the step are
// passed over: they leave the pool without joining a chain.
//
// The pool is indexed on an XY grid of cells one radius wide, and the candidates of a cell
// neighbourhood are visited in pool order, so the chains are those of a scan of the whole pool at
// every step, only without its n squared cost. One tracer serves one call on one thread.

#include "geom/Primitives.h"
#include "machining/cl.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class MatSideTracer
{
public:
    using Pool = std::list<vx::cl_point>;
    using Chain = std::list<vx::cl_point>;

    MatSideTracer();
    ~MatSideTracer();
    MatSideTracer(const MatSideTracer&) = delete;
    MatSideTracer& operator=(const MatSideTracer&) = delete;

    // Empties the pool into chains appended to the output; false when some chain is a lone point
    // (true for an empty pool).
    bool TraceChains(std::list<vx::cl_point>& pool, std::vector<Chain>& chains, double radius);

    // Normalises the direction (a zero vector stays zero) and tells on which side of it the
    // material of the side code lies: 1 +X, 2 -X, 3 +Y, 4 -Y, any other code -X.
    static bool MaterialSide(unsigned code, Point& direction);

private:
    bool FindInRange(const vx::cl_point& p);
    bool TraceChain(std::size_t seed, Chain& chain);
    bool TraceNextPoint(vx::cl_point& current, Point& direction, bool& side, Chain& chain);
    void Take(std::size_t index);
    std::int64_t CellIndex(double v) const;
    static std::uint64_t CellKey(std::int64_t ix, std::int64_t iy);
    bool Indexed(const vx::cl_point& p) const;

    // A neighbour of the current point as one step weighs it.
    struct Near
    {
        std::size_t index;
        Point offset; // from the current point
        double length;
        Point unit;
        double key = 0.0;
        bool agrees = false;
    };

    std::vector<std::size_t> m_inRange; // indices into m_points, in pool order after FindInRange
    std::vector<Near> m_near;
    std::vector<Near> m_setAside;
    std::vector<vx::cl_point> m_points; // the pool, in its order
    std::vector<char> m_inPool;
    std::size_t m_nextSeed = 0;
    double m_radiusSquared = 0.0;
    // 0 puts every point into one cell: a radius of 0, infinity or NaN has no useful grid.
    double m_cellSize = 0.0;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_cells;
};
