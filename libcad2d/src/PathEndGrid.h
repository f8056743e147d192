#pragma once
// A hash grid of the end points of open paths, so that the join tests only compare paths whose
// ends can lie within the tolerance of each other instead of every pair. It only narrows the
// search: callers still decide with the join rule itself, so the answers stay the pairwise ones.
// Paths are filed by their ends rounded to single precision, as the path join rule compares them;
// plain end points are filed as they are given.

#include "geom/Primitives.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class path;

class PathEndGrid
{
public:
    // Ends nearer than tolerance (in the join rule's single precision) always fall into the same
    // 2 x 2 block of cells. A tolerance that is not above 0 matches nothing.
    explicit PathEndGrid(double tolerance);

    // Room for this many paths, filed under entries 0 .. count-1.
    void reserve(int count);
    // Files both ends of the path under the entry (not negative); an entry is filed at most once.
    void insert(int entry, const path& p);
    void insert(int entry, const Point2d& first, const Point2d& last);
    void remove(int entry);
    // The entries with an end in the cells around either end of p, each once, in ascending order
    // (the entry of p itself included when it is filed).
    void candidates(const path& p, std::vector<int>& out) const;
    void candidates(const Point2d& first, const Point2d& last, std::vector<int>& out) const;

private:
    struct Cell
    {
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y; }
    };
    struct CellHash
    {
        std::size_t operator()(const Cell& c) const;
    };
    // Where an end was filed; far ends share one bucket that every query looks into.
    struct Slot
    {
        Cell cell;
        // The neighbouring column and row on the point's side of the cell's middle.
        int sideX = 1;
        int sideY = 1;
        bool far = false;
        bool valid = false;
    };

    Slot slotOf(const Point2d& p) const;
    void file(int entry, const Slot& slot);
    void unfile(int entry, const Slot& slot);
    void collect(const Slot& slot, std::vector<int>& out) const;

    bool m_matchesNothing = false;
    double m_cell = 1.0;
    std::unordered_map<Cell, std::vector<int>, CellHash> m_cells;
    std::vector<int> m_far;
    // Per entry, the slots of its two ends; entries are small dense numbers.
    struct Filed
    {
        Slot first;
        Slot last;
        bool filed = false;
    };
    std::vector<Filed> m_filed;
};
