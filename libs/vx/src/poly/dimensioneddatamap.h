#pragma once
// A raster grid placed in the world: cell (0, 0) is centred on (origin_x, origin_y) and every cell
// is a square of cell_size. The machine-operation framework builds these; the height rasteriser
// draws into them.

#include "poly/zdata.h"

#include <cstdint>

namespace vx {

template <typename T> class dimensioned_data_map
{
public:
    dimensioned_data_map(std::int64_t width, std::int64_t height, double originX, double originY,
                         double cellSize, const T& fill = T())
        : grid(width, height, fill), origin_x(originX), origin_y(originY), cell_size(cellSize)
    {}
    virtual ~dimensioned_data_map() = default;

    CZData<T> grid;
    double origin_x;
    double origin_y;
    double cell_size;
};

} // namespace vx
