#pragma once
// Outlines of the nodes of a placed grid that stand above a level: each boundary is walked once
// from node to node (a start node is marked in a bit grid as the walk passes it), and the map is
// scanned once from the top row down. Works on float height maps and on byte coverage maps.

#include "geom/polyline/Polyline2d.h"
#include "poly/dimensioneddatamap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vx {

template <typename T> class contour_tracer
{
public:
    enum Step : int
    {
        kNone = 0,
        kUp = 1,    // row + 1
        kLeft = 2,  // column - 1
        kDown = 3,  // row - 1
        kRight = 4, // column + 1
    };

    // The map must outlive the tracer.
    contour_tracer(const dimensioned_data_map<T>& source, double atLevel)
        : map(&source), visited(source.grid.width, source.grid.height, false), level(atLevel)
    {}

    void Run()
    {
        std::int64_t col = 0, row = map->grid.height - 1;
        while (FindStart(col, row)) {
            CPolyline2d outline = Trace(col, row);
            if (outline.Size() > 3) {
                outline.Simplify(0.001);
                outlines.push_back(std::move(outline));
            }
        }
    }

    // From `row` down to row 0, each row from column 0: the first node above the level, not yet
    // visited and not inside the region.
    bool FindStart(std::int64_t& col, std::int64_t& row) const
    {
        const std::int64_t w = map->grid.width;
        for (std::int64_t r = std::min(row, map->grid.height - 1); r >= 0; --r)
            for (std::int64_t c = 0; c < w; ++c)
                if (Above(c, r) && !visited.cells[std::size_t(c + r * w)] && CellCase(c, r) != 15) {
                    col = c;
                    row = r;
                    return true;
                }
        return false;
    }

    CPolyline2d Trace(std::int64_t col0, std::int64_t row0)
    {
        const std::int64_t w = map->grid.width, h = map->grid.height;
        col0 = std::clamp<std::int64_t>(col0, 0, w);
        row0 = std::clamp<std::int64_t>(row0, 0, h);
        CPolyline2d out;
        std::int64_t col = col0, row = row0;
        // A boundary passes every node at most twice; beyond that the map changed under us.
        const std::int64_t limit = 2 * (w + 2) * (h + 2) + 4;
        for (std::int64_t n = 0; n < limit; ++n) {
            previousStep = step;
            step = StepFor(CellCase(col, row));
            out.Add(map->origin_x + double(col) * map->cell_size,
                    map->origin_y + double(row) * map->cell_size);
            if (col >= 0 && row >= 0 && col < w && row < h)
                visited.cells[std::size_t(col + row * w)] = true;
            switch (step) {
            case kUp:
                ++row;
                break;
            case kLeft:
                --col;
                break;
            case kDown:
                --row;
                break;
            case kRight:
                ++col;
                break;
            default:
                return out; // only a start that is not on a boundary gets here
            }
            if (col == col0 && row == row0)
                break;
        }
        return out;
    }

    int CellCase(std::int64_t col, std::int64_t row) const
    {
        return (Above(col - 1, row + 1) ? 1 : 0) | (Above(col, row + 1) ? 2 : 0) |
               (Above(col - 1, row) ? 4 : 0) | (Above(col, row) ? 8 : 0);
    }

    const dimensioned_data_map<T>* map;
    CZData<bool> visited;
    double level;
    int previousStep = kNone;
    // Carried from one outline of a run to the next.
    int step = kNone;
    std::vector<CPolyline2d> outlines;

private:
    bool Above(std::int64_t col, std::int64_t row) const
    {
        if (col < 0 || row < 0 || col >= map->grid.width || row >= map->grid.height)
            return false;
        return double(map->grid.cells[std::size_t(col + row * map->grid.width)]) > level;
    }

    int StepFor(int cellCase) const
    {
        switch (cellCase) {
        case 1:
        case 5:
        case 13:
            return kUp;
        case 2:
        case 3:
        case 7:
            return kRight;
        case 4:
        case 12:
        case 14:
            return kLeft;
        case 8:
        case 10:
        case 11:
            return kDown;
        case 6:
            return previousStep == kUp ? kLeft : kRight;
        case 9:
            return previousStep == kRight ? kUp : kDown;
        default:
            return kNone;
        }
    }
};

} // namespace vx
