#pragma once
// The relief model's height grid: single-precision millimetres, row-major, with a reserved value
// for cells that carry no height. Once other code may hold a grid (a toolpath on a worker thread,
// the render mesh), it is replaced by a new object, never changed in place.

#include "base/require.h"
#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QImage;

namespace vx {
class binary_file;
class binary_file_reader;
class binary_file_writer;
} // namespace vx

namespace art {

// The marker written into cells without height.
constexpr float kEmptyCell = -10000.0f;
// Arithmetic on the marker drifts a little, so "empty" is anything below this.
constexpr float kEmptyBelow = -9900.0f;

inline bool isEmptyCell(float v)
{
    return v < kEmptyBelow;
}

// The most cells a grid read from data or adopted from a stored frame may have: the largest
// preset's 50,000,000 cells and room for the rounding up of both sides (a 4:3 stock at that preset
// is 8165 × 6124 = 50,002,460 cells).
constexpr std::int64_t kMaxReliefCells = std::int64_t(1) << 26;

// Both sides positive and the cell count, taken in 64 bits, within kMaxReliefCells.
bool acceptableReliefSize(std::int64_t w, std::int64_t h);

// Tag of the archived grid inside component records.
constexpr std::uint32_t kReliefMagic = 9029;

class relief
{
public:
    relief() = default;
    relief(const relief& other);
    relief& operator=(const relief& other);
    ~relief();

    // Frees the old cells and allocates w × h cells of 0. A side ≤ 0, a count beyond what can be
    // addressed or a failed allocation leaves no cells and answers false.
    bool allocate(std::int64_t w, std::int64_t h);
    // The same with every cell marked empty.
    bool allocateEmpty(std::int64_t w, std::int64_t h);
    void release();
    bool hasData() const { return m_cells != nullptr; }
    std::int64_t width() const { return w_; }
    std::int64_t height() const { return h_; }
    std::int64_t cellCount() const { return w_ * h_; }
    // Set after construction, allocation and whole-grid fills; cleared by every single-cell write.
    bool uniform() const { return uniform_; }
    // Row-major cells, null without data.
    const float* data() const { return m_cells; }

    // Asserting access: callers compute indices inside the grid. Inline, as the combine loop
    // goes through them for every cell.
    float Get(std::int64_t x, std::int64_t y) const
    {
        VX_REQUIRE(x < w_, "x < w_");
        VX_REQUIRE(y < h_, "y < h_");
        VX_REQUIRE(x >= 0, "x >= 0");
        VX_REQUIRE(y >= 0, "y >= 0");
        return m_cells[x + y * w_];
    }
    void Setf(std::int64_t x, std::int64_t y, float v)
    {
        VX_REQUIRE(x < w_ && x >= 0, "x < w_ && x >= 0");
        VX_REQUIRE(y < h_ && y >= 0, "y < h_ && y >= 0");
        m_cells[x + y * w_] = v;
        uniform_ = false;
    }
    // Negative indices are ignored; indices past the end assert.
    void SetMaxf(std::int64_t x, std::int64_t y, float v);

    bool contains(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    bool TryGet(std::int64_t x, std::int64_t y, float& v) const
    {
        if (!contains(x, y))
            return false;
        v = m_cells[x + y * w_];
        return true;
    }
    float GetOr(std::int64_t x, std::int64_t y, float fallback) const
    {
        return contains(x, y) ? m_cells[x + y * w_] : fallback;
    }
    bool TrySetf(std::int64_t x, std::int64_t y, float v);
    // These three test for the exact marker, not for "empty".
    bool TrySetMaxf(std::int64_t x, std::int64_t y, float v);
    bool TrySetMinf(std::int64_t x, std::int64_t y, float v);
    bool TryAddf(std::int64_t x, std::int64_t y, float v);

    void fill(float v);
    void fillEmpty();

    // Deep copies; a failed allocation gives a relief without cells.
    std::shared_ptr<relief> clone() const;
    // Same size, every cell 0.
    std::shared_ptr<relief> sameSize() const;

    // The smallest non-empty value; the first cell when all are empty; 0 without cells.
    float MinValue() const;
    // The largest value, empty cells included; 0 without cells.
    float MaxValue() const;

    void map(const std::function<float(float)>& f);
    // f gives each cell's new value; only changed cells are written.
    void forEachCell(const std::function<float(std::int64_t, std::int64_t, float)>& f);
    void visitCells(const std::function<void(std::int64_t, std::int64_t, float)>& f) const;
    void visitValues(const std::function<void(float)>& f) const;

    // Non-empty cells × k.
    void scale(float k);
    void clampAbove(float v);

    // ⌈amount × 100⌉ in-place passes of a 3 × 3 mean, centre weight 5. Empty cells stay empty and
    // stay out of every mean: the outline of the relief never changes.
    void smooth(float amount, bool onlyLower);
    // Each cell the mean of the non-empty cells of a k × k block of the source; an all-empty block
    // gives an empty cell.
    bool downsample(const relief& source, std::int64_t k);

    // The archived form inside component records: magic, columns, rows, cells.
    bool write(vx::binary_file_writer& out) const;
    // Null for another magic, a side ≤ 0, more than kMaxReliefCells cells or data that ends early.
    static std::shared_ptr<relief> read(vx::binary_file_reader& in);

    // The stand-alone record: "RLF1", version 0, the name, columns, rows, cells.
    bool writeFile(vx::binary_file& out, const std::string& name) const;
    // A relief without cells for another header; null when a read fails or the size is refused.
    static std::shared_ptr<relief> readFile(vx::binary_file& in, std::string& name);

    // Grey levels over the non-empty range, empty cells red, row 0 at the bottom.
    bool savePng(const std::string& path) const;
    QImage toImage() const;

private:
    bool allocateWith(std::int64_t w, std::int64_t h, bool zeroed);
    // Grey level scaling over the non-empty cells: g = (v − lowest) × k.
    void greyRange(float& lowest, float& k) const;
    void adopt(float* cells, std::int64_t w, std::int64_t h);
    template <class Reader>
    static std::shared_ptr<relief> readCells(Reader& in, std::int64_t w, std::int64_t h);

    float* m_cells = nullptr;
    std::int64_t w_ = 0;
    std::int64_t h_ = 0;
    bool uniform_ = true;
};

// Placement of a grid in the document: cell (i, j) stands for the point
// (origin x + i × cell size, origin y + j × cell size).
struct GridFrame
{
    double cellSize = 1.0;
    // Stored with the model; nothing else reads it.
    double secondScale = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    std::int32_t columns = 1;
    std::int32_t rows = 1;

    // Nearest cell, clamped into the grid; false when it had to be clamped.
    bool toCell(double x, double y, std::int64_t& i, std::int64_t& j) const;
    // Points replaced by their clamped cell indices.
    void toCells(CPolyline2d& polyline) const;
    Point2d snapToCell(const Point2d& p) const;
    Point2d toCellCentre(const Point2d& p) const;
    void toCellCentres(CPolyline2d& polyline) const;
    Point2d cellToDoc(double i, double j) const;
};

} // namespace art
