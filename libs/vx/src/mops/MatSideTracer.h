#pragma once
// Links a pool of loose cutter locations (pencil corners, waterline crossings) into ordered chains.
// A chain grows both ways from a seed by stepping to a neighbour within a radius in XY, preferring
// neighbours that keep the material on the same side of the travel, and among those the one most in
// line with the chain's first step that lies level with the current point. Points passed over on
// the way are consumed without joining a chain.
//
// The points' `code` is the side the material lies on: 1 +X, 2 -X, 3 +Y, 4 -Y (any other -X).
// One tracer serves one call on one thread.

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

    // Empties the pool, seeding chains in pool order, and appends every chain to `chains`. False
    // when at least one chain is a lone point (true for an empty pool).
    bool TraceChains(Pool& pool, std::vector<Chain>& chains, double radius);

    // Normalises v (a zero vector stays zero) and tells on which side of it the material of the
    // code lies: true for the left-hand turn test v x axis >= 0.
    static bool MaterialSide(int code, Point& v);

private:
    struct entry
    {
        Pool::iterator at;
        bool alive = true;
    };

    // Fills m_inRange, in pool order, with the pool points within the radius of p in XY.
    bool FindInRange(const vx::cl_point& p);
    bool TraceChain(std::size_t seed, Chain& chain);
    bool TraceNextPoint(vx::cl_point& current, Point& direction, bool& side, Chain& chain);
    void Take(std::size_t index);
    const vx::cl_point& At(std::size_t index) const { return *m_entries[index].at; }
    std::uint64_t CellKey(double x, double y) const;

    // Indices into m_entries, which follow the pool's order.
    std::vector<std::size_t> m_inRange;
    std::vector<Chain>* m_chains = nullptr;
    Pool* m_pool = nullptr;
    double m_radius2 = 0.0;
    // A grid of cells one radius wide, so a neighbourhood scan looks at 3 x 3 cells instead of the
    // whole pool.
    double m_cell = 1.0;
    std::vector<entry> m_entries;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_grid;
};
