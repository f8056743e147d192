#pragma once
// A typed raster grid: width x height cells of one type, row by row, with index-checked access.
// The cells are open for whole-grid work by index.

#include "base/Exception.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vx {

template <typename T> class CZData
{
public:
    using reference = typename std::vector<T>::reference;
    using const_reference = typename std::vector<T>::const_reference;

    CZData(std::int64_t w, std::int64_t h, const T& fill = T())
        : cells(CellCount(w, h), fill), width(w), height(h)
    {}
    virtual ~CZData() = default;
    CZData(const CZData&) = default;
    CZData& operator=(const CZData&) = default;
    CZData(CZData&&) = default;
    CZData& operator=(CZData&&) = default;

    // The messages are the ones users of the grids have always seen, the odd ones included.
    reference GetData(std::int64_t x, std::int64_t y)
    {
        if (x < 0 || x >= width)
            throw Exception("CZData::GetData- x > Width or < 0");
        if (y < 0 || y >= height)
            throw Exception("CZData::GetData- y > Height or < 0");
        return cells[Index(x, y)];
    }
    const_reference GetData(std::int64_t x, std::int64_t y) const
    {
        if (x < 0 || x >= width)
            throw Exception("CZData::GetData- x > Width or < 0");
        if (y < 0 || y >= height)
            throw Exception("CZData::GetData const- y > Height or < 0");
        return cells[Index(x, y)];
    }
    void SetData(std::int64_t x, std::int64_t y, const T& value)
    {
        if (x < 0 || x >= width)
            throw Exception("CZData::SetData- x > Width or < 0");
        if (y < 0 || y >= height)
            throw Exception("CZData::GetData- y > Height or < 0");
        cells[Index(x, y)] = value;
    }

    std::vector<T> cells; // cell (x, y) is element x + y * width
    std::int64_t width;
    std::int64_t height;

private:
    static std::size_t CellCount(std::int64_t w, std::int64_t h)
    {
        if (w < 0 || h < 0)
            throw std::invalid_argument("CZData: negative size");
        if (h != 0 && static_cast<std::uint64_t>(w) > SIZE_MAX / static_cast<std::uint64_t>(h))
            throw std::length_error("CZData: too many cells");
        return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    }
    std::size_t Index(std::int64_t x, std::int64_t y) const
    {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

} // namespace vx
