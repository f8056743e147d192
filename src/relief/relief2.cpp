/*
 * Holds a grid of float heights in one row-by-row block, with a marker value for cells that have
 * no height, and converts it to and from files and images. The grid owns its block: allocation,
 * copying, downsampling and reading each obtain one from the C heap and hand it to adopt, which
 * frees the one before. Operations that combine or average heights test for the marker so that
 * empty cells do not count as heights. The uniform flag is set by filling and cleared by
 * single-cell writes. GridFrame, at the end, maps document coordinates to cell indices and back.
 */
#include "relief/relief2.h"

#include "base/require.h"
#include "base/serial/binaryfile.h"
#include "base/serial/binaryfilecrc.h"
#include "base/serial/typedio.h"
#include "geom/polyline/Polyline2d.h"
#include "poly/pngwrite.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace art {

namespace {

// Gives null for a count of zero or less, for a byte size that would overflow, and when memory
// runs out. Blocks must come from the C heap, because release and adopt use std::free and
// readCells uses std::realloc. With zeroed false the contents are undetermined and the caller has
// to write every cell.
float* allocateCells(std::int64_t count, bool zeroed = true)
{
    if (count <= 0 ||
        static_cast<std::uint64_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(float))
        return nullptr;
    const auto n = static_cast<std::size_t>(count);
    return static_cast<float*>(zeroed ? std::calloc(n, sizeof(float)) : std::malloc(n * sizeof(float)));
}

std::uint8_t greyLevel(float v, float lowest, float k)
{
    const float g = (v - lowest) * k;
    // Written as a negated test so that NaN also ends here and never reaches the cast to an
    // integer.
    if (!(g > 0.0f))
        return 0;
    return g >= 255.0f ? 255 : static_cast<std::uint8_t>(g);
}

} // namespace

bool acceptableReliefSize(std::int64_t w, std::int64_t h)
{
    // The sides are tested before the product, so the multiplication only ever sees sides within
    // the limit.
    return w > 0 && h > 0 && w <= kMaxReliefCells && h <= kMaxReliefCells && w * h <= kMaxReliefCells;
}

relief::relief(const relief& other)
{
    *this = other;
}

// The old cells are released before the new block is requested, so a failed allocation leaves a
// grid of 0 × 0 rather than the former contents.
relief& relief::operator=(const relief& other)
{
    if (this == &other)
        return *this;
    release();
    if (other.m_cells) {
        float* cells = allocateCells(other.cellCount(), false);
        if (cells) {
            std::memcpy(cells, other.m_cells, static_cast<std::size_t>(other.cellCount()) * sizeof(float));
            adopt(cells, other.w_, other.h_);
        }
    }
    uniform_ = other.uniform_;
    return *this;
}

relief::~relief()
{
    std::free(m_cells);
}

// Takes ownership of a block of w * h cells and frees the current one. It leaves uniform_ alone,
// so a caller whose cells may differ has to set the flag itself.
void relief::adopt(float* cells, std::int64_t w, std::int64_t h)
{
    std::free(m_cells);
    m_cells = cells;
    w_ = w;
    h_ = h;
}

bool relief::allocate(std::int64_t w, std::int64_t h)
{
    return allocateWith(w, h, true);
}

bool relief::allocateEmpty(std::int64_t w, std::int64_t h)
{
    // Written once: zeroing cells that are marked empty right after costs a second pass.
    if (!allocateWith(w, h, false))
        return false;
    fillEmpty();
    return true;
}

// On failure the grid is left empty, as the former cells are released first. With zeroed false the
// cells must be filled before anything reads them.
bool relief::allocateWith(std::int64_t w, std::int64_t h, bool zeroed)
{
    release();
    // Dividing the largest value by h tests for overflow without computing w * h, which could
    // itself overflow.
    if (w <= 0 || h <= 0 || w > std::numeric_limits<std::int64_t>::max() / h)
        return false;
    float* cells = allocateCells(w * h, zeroed);
    if (!cells)
        return false;
    adopt(cells, w, h);
    return true;
}

void relief::release()
{
    std::free(m_cells);
    m_cells = nullptr;
    w_ = 0;
    h_ = 0;
    uniform_ = true;
}

// An index past the upper edge breaks a requirement, while a negative one is quietly ignored. The
// marker gets no special treatment here, unlike in TrySetMaxf.
void relief::SetMaxf(std::int64_t x, std::int64_t y, float v)
{
    VX_REQUIRE(x < w_, "x < w_");
    VX_REQUIRE(y < h_, "y < h_");
    if (x < 0 || y < 0)
        return;
    float& cell = m_cells[x + y * w_];
    cell = std::max(cell, v);
    uniform_ = false;
}

// The Try functions return false for a cell outside the grid and change nothing, so shapes that
// overlap the edge can be written without clipping.
bool relief::TrySetf(std::int64_t x, std::int64_t y, float v)
{
    if (!contains(x, y))
        return false;
    m_cells[x + y * w_] = v;
    uniform_ = false;
    return true;
}

bool relief::TrySetMaxf(std::int64_t x, std::int64_t y, float v)
{
    if (!contains(x, y))
        return false;
    float& cell = m_cells[x + y * w_];
    // An empty cell takes the first value whatever it is; after that only an equal or higher one
    // replaces it.
    if (cell == kEmptyCell || v >= cell)
        cell = v;
    uniform_ = false;
    return true;
}

bool relief::TrySetMinf(std::int64_t x, std::int64_t y, float v)
{
    if (!contains(x, y))
        return false;
    float& cell = m_cells[x + y * w_];
    // Without the marker test, an empty cell would take part in the comparison as if the marker
    // were a height.
    if (cell == kEmptyCell || v <= cell)
        cell = v;
    uniform_ = false;
    return true;
}

bool relief::TryAddf(std::int64_t x, std::int64_t y, float v)
{
    if (!contains(x, y))
        return false;
    float& cell = m_cells[x + y * w_];
    // An empty cell counts as 0 here: adding 2 gives 2, and adding 3 after that gives 5.
    cell = (cell == kEmptyCell ? 0.0f : cell) + v;
    uniform_ = false;
    return true;
}

void relief::fill(float v)
{
    const std::int64_t n = cellCount();
    for (std::int64_t i = 0; i < n; ++i)
        m_cells[i] = v;
    uniform_ = true;
}

void relief::fillEmpty()
{
    fill(kEmptyCell);
}

std::shared_ptr<relief> relief::clone() const
{
    return std::make_shared<relief>(*this);
}

// Gives zeroed cells, not copies and not empty ones. A grid without cells, or a failed allocation,
// gives a relief without cells.
std::shared_ptr<relief> relief::sameSize() const
{
    auto r = std::make_shared<relief>();
    if (m_cells)
        r->allocate(w_, h_);
    return r;
}

// The lowest height among filled cells. If all cells are empty the result is the marker itself,
// and 0 without a grid, so callers may have to test it with isEmptyCell.
float relief::MinValue() const
{
    if (!m_cells)
        return 0.0f;
    bool found = false;
    float lowest = 0.0f;
    const std::int64_t n = cellCount();
    for (std::int64_t i = 0; i < n; ++i) {
        const float v = m_cells[i];
        if (isEmptyCell(v))
            continue;
        if (!found || v < lowest)
            lowest = v;
        found = true;
    }
    return found ? lowest : m_cells[0];
}

// Unlike MinValue this compares empty cells too, so the result is a real height only as long as
// the marker lies below the heights. An entirely empty grid returns the marker.
float relief::MaxValue() const
{
    if (!m_cells)
        return 0.0f;
    return *std::max_element(m_cells, m_cells + cellCount());
}

// The function also receives the marker of empty cells and must return it unchanged if they are to
// stay empty.
void relief::map(const std::function<float(float)>& f)
{
    const std::int64_t n = cellCount();
    for (std::int64_t i = 0; i < n; ++i)
        m_cells[i] = f(m_cells[i]);
}

void relief::forEachCell(const std::function<float(std::int64_t, std::int64_t, float)>& f)
{
    for (std::int64_t y = 0; y < h_; ++y)
        for (std::int64_t x = 0; x < w_; ++x) {
            const float old = Get(x, y);
            const float v = f(x, y, old);
            // Cells whose value comes back unchanged are not written at all.
            if (v != old)
                Setf(x, y, v);
        }
}

void relief::visitCells(const std::function<void(std::int64_t, std::int64_t, float)>& f) const
{
    for (std::int64_t y = 0; y < h_; ++y)
        for (std::int64_t x = 0; x < w_; ++x)
            f(x, y, m_cells[x + y * w_]);
}

// Empty cells are passed on as well; greyRange, for one, filters them out itself.
void relief::visitValues(const std::function<void(float)>& f) const
{
    const std::int64_t n = cellCount();
    for (std::int64_t i = 0; i < n; ++i)
        f(m_cells[i]);
}

void relief::scale(float k)
{
    const std::int64_t n = cellCount();
    for (std::int64_t i = 0; i < n; ++i)
        if (!isEmptyCell(m_cells[i]))
            m_cells[i] *= k;
}

void relief::clampAbove(float v)
{
    const std::int64_t n = cellCount();
    for (std::int64_t i = 0; i < n; ++i)
        if (m_cells[i] > v)
            m_cells[i] = v;
}

// Each pass replaces a filled cell by a weighted mean of itself, with weight 5, and its filled
// neighbours, with weight 1 each. The amount sets the passes, a hundred per unit: 0.25 gives 25.
// Empty cells neither change nor contribute, so holes keep their shape. With onlyLower, cells can
// sink but never rise.
void relief::smooth(float amount, bool onlyLower)
{
    const double wanted = std::ceil(static_cast<double>(amount) * 100.0);
    // The negated test also turns away a NaN amount. The cap in the next step keeps the cast to an
    // integer in range.
    if (!(wanted > 0.0) || !m_cells)
        return;
    const std::int64_t passes = static_cast<std::int64_t>(std::min(wanted, 1e9));
    for (std::int64_t pass = 0; pass < passes; ++pass)
        for (std::int64_t y = 0; y < h_; ++y)
            for (std::int64_t x = 0; x < w_; ++x) {
                // Cells are changed in place, so the neighbours to the left and in the row before
                // already hold this pass's values. Swapping the loops or working from a copy would
                // give different results.
                const float centre = m_cells[x + y * w_];
                if (isEmptyCell(centre))
                    continue;
                double sum = 5.0 * centre;
                double weight = 5.0;
                // The limits cut the 3 × 3 window at the edges, so a corner cell has three
                // neighbours instead of eight.
                for (std::int64_t ny = std::max<std::int64_t>(0, y - 1); ny <= std::min(h_ - 1, y + 1); ++ny)
                    for (std::int64_t nx = std::max<std::int64_t>(0, x - 1); nx <= std::min(w_ - 1, x + 1);
                         ++nx) {
                        if (nx == x && ny == y)
                            continue;
                        const float v = m_cells[nx + ny * w_];
                        if (isEmptyCell(v))
                            continue;
                        sum += v;
                        weight += 1.0;
                    }
                // A centre of 14 with eight filled neighbours of 1 gives (5 * 14 + 8) / 13 = 6.
                // With no filled neighbour the mean is the centre again.
                const float mean = static_cast<float>(sum / weight);
                if (onlyLower && !(mean < centre))
                    continue;
                if (mean != centre) {
                    m_cells[x + y * w_] = mean;
                    uniform_ = false;
                }
            }
}

// Each new cell is the mean of the filled cells in a block of k × k, or empty if the block has
// none. On failure this grid is unchanged.
bool relief::downsample(const relief& source, std::int64_t k)
{
    if (k <= 0)
        return false;
    // Whole blocks only: with k = 3, a source of 10 × 7 becomes 3 × 2, and the last column and the
    // last row are left out.
    const std::int64_t w = source.w_ / k;
    const std::int64_t h = source.h_ / k;
    float* cells = w > 0 && h > 0 ? allocateCells(w * h) : nullptr;
    if (!cells)
        return false;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            double sum = 0.0;
            std::int64_t count = 0;
            for (std::int64_t sy = y * k; sy < std::min(source.h_, (y + 1) * k); ++sy)
                for (std::int64_t sx = x * k; sx < std::min(source.w_, (x + 1) * k); ++sx) {
                    const float v = source.m_cells[sx + sy * source.w_];
                    if (isEmptyCell(v))
                        continue;
                    sum += v;
                    ++count;
                }
            cells[x + y * w] = count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : kEmptyCell;
        }
    // Read before adopt, and the cells are computed in a separate block, because adopt frees the
    // source's cells when the source is this grid.
    const bool uniform = source.uniform_;
    adopt(cells, w, h); // source may be *this
    uniform_ = uniform;
    return true;
}

// The order of marker, width, height and cells has to match read. The chain stops at the first
// write that fails.
bool relief::write(vx::binary_file_writer& out) const
{
    return out.WriteUInt32(static_cast<unsigned int>(kReliefMagic)) && out.WriteInt32(static_cast<int>(w_)) &&
           out.WriteInt32(static_cast<int>(h_)) &&
           out.WriteFloatArray(static_cast<std::size_t>(cellCount()), m_cells);
}

// The cells arrive in pieces and the array grows with them, so a damaged size can only run the
// reader into the end of its data, never make it allocate the whole claimed grid up front.
template <class Reader> std::shared_ptr<relief> relief::readCells(Reader& in, std::int64_t w, std::int64_t h)
{
    const std::int64_t total = w * h;
    constexpr std::int64_t kPiece = static_cast<std::int64_t>(vx::detail::kTransferPiece / sizeof(float));
    // Capacity starts at one piece at most and doubles when full, up to the total: a grid of five
    // pieces grows through 1, 2, 4 and 5.
    std::int64_t capacity = std::min(total, kPiece);
    float* cells = allocateCells(capacity);
    std::int64_t done = 0;
    while (cells && done < total) {
        if (done == capacity) {
            capacity = std::min(total, capacity * 2);
            void* grown = std::realloc(cells, static_cast<std::size_t>(capacity) * sizeof(float));
            // A failed realloc leaves the old block valid, so cells still points to it and it is
            // freed below.
            if (!grown)
                break;
            cells = static_cast<float*>(grown);
        }
        const std::int64_t n = std::min(kPiece, capacity - done);
        if (!in.ReadFloatArray(static_cast<std::size_t>(n), cells + done))
            break;
        done += n;
    }
    // Reached after a failed read or allocation; a partly read grid is never returned. Freeing
    // null is harmless if the first allocation failed.
    if (done < total) {
        std::free(cells);
        return nullptr;
    }
    auto r = std::make_shared<relief>();
    r->adopt(cells, w, h);
    return r;
}

std::shared_ptr<relief> relief::read(vx::binary_file_reader& in)
{
    unsigned int magic = 0;
    int w = 0;
    int h = 0;
    if (!in.ReadUInt32(magic) || magic != kReliefMagic || !in.ReadInt32(w) || !in.ReadInt32(h) ||
        !acceptableReliefSize(w, h))
        return nullptr;
    return readCells(in, w, h);
}

bool relief::writeFile(vx::binary_file& out, const std::string& name) const
{
    return out.WriteString("RLF1") && out.WriteInt32(0) && out.WriteString(name) &&
           out.WriteInt32(static_cast<int>(w_)) && out.WriteInt32(static_cast<int>(h_)) &&
           out.WriteFloatArray(static_cast<std::size_t>(cellCount()), m_cells);
}

// Tells two kinds of failure apart: null means that reading failed or the size is not acceptable,
// while a relief without cells means that the data has another marker or version. The name is
// filled in only once both have matched.
std::shared_ptr<relief> relief::readFile(vx::binary_file& in, std::string& name)
{
    std::string magic;
    if (!in.ReadString(magic))
        return nullptr;
    if (magic != "RLF1")
        return std::make_shared<relief>();
    int version = -1;
    if (!in.ReadInt32(version))
        return nullptr;
    if (version != 0)
        return std::make_shared<relief>();
    int w = 0;
    int h = 0;
    if (!in.ReadString(name) || !in.ReadInt32(w) || !in.ReadInt32(h) || !acceptableReliefSize(w, h))
        return nullptr;
    // In memory the reader knows what remains; a file is read piece by piece instead.
    if (!in.CanRead(static_cast<int>(static_cast<std::int64_t>(w) * h * 4)))
        return nullptr;
    return readCells(in, w, h);
}

// Finds the lowest filled height and the factor that spreads the range over 0 to 255. Heights from
// 2 to 12 give k = 25.5, so 7 becomes 127.5 and greyLevel cuts it to 127.
void relief::greyRange(float& lowest, float& k) const
{
    lowest = 100000.0f;
    float highest = -100000.0f;
    visitValues([&](float v) {
        if (isEmptyCell(v))
            return;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    });
    // A flat grid would divide by zero; with a factor of 1 all its filled cells come out as level
    // 0.
    k = highest == lowest ? 1.0f : 255.0f / (highest - lowest);
}

bool relief::savePng(const std::string& path) const
{
    if (!m_cells || w_ > INT_MAX || h_ > INT_MAX)
        return false;
    float lowest = 0.0f;
    float k = 1.0f;
    greyRange(lowest, k);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(cellCount()) * 3);
    for (std::int64_t y = 0; y < h_; ++y) {
        // Row 0 is the bottom of the image.
        std::uint8_t* line = rgb.data() + static_cast<std::size_t>((h_ - 1 - y) * w_ * 3);
        for (std::int64_t x = 0; x < w_; ++x) {
            const float v = m_cells[x + y * w_];
            std::uint8_t* px = line + x * 3;
            // Pure red cannot be mistaken for a height, as filled cells have three equal channels.
            if (isEmptyCell(v)) {
                px[0] = 255;
                px[1] = 0;
                px[2] = 0;
            } else {
                px[0] = px[1] = px[2] = greyLevel(v, lowest, k);
            }
        }
    }
    return vx::WritePngRgb(rgb.data(), static_cast<int>(w_), static_cast<int>(h_), path);
}

QImage relief::toImage() const
{
    if (!m_cells || w_ > INT_MAX || h_ > INT_MAX)
        return {};
    QImage image(static_cast<int>(w_), static_cast<int>(h_), QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    float lowest = 0.0f;
    float k = 1.0f;
    greyRange(lowest, k);
    for (std::int64_t y = 0; y < h_; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(h_ - 1 - y)));
        for (std::int64_t x = 0; x < w_; ++x) {
            const float v = m_cells[x + y * w_];
            if (isEmptyCell(v)) {
                // The lowest filled cell also gets alpha 0, so blue is what tells the two apart:
                // 255 for an empty cell, 0 for a filled one.
                line[x] = qRgba(0, 0, 255, 0);
            } else {
                const int g = greyLevel(v, lowest, k);
                line[x] = qRgba(g, g, 0, g);
            }
        }
    }
    return image;
}

namespace {

// Nearest cell index of a cell coordinate q, clamped to [0, n − 1]; false when clamped.
bool nearestIndex(double q, std::int32_t n, std::int64_t& index)
{
    const std::int64_t last = std::max<std::int64_t>(0, static_cast<std::int64_t>(n) - 1);
    // Caught before the limits below, which would turn NaN into 1e30 and so into the last index.
    if (std::isnan(q)) {
        index = 0;
        return false;
    }
    // Rounded to single precision first, as the grid has always done.
    const double clamped = std::max(-1e30, std::min(1e30, q));
    // Rounds halves upwards. With n = 10, 3.5 gives 4 and -0.4 gives 0, both true, while 9.6 gives
    // 10, which is past the last index and becomes 9 with false.
    const double r = std::floor(static_cast<double>(static_cast<float>(clamped)) + 0.5);
    if (r < 0.0) {
        index = 0;
        return false;
    }
    if (r > static_cast<double>(last)) {
        index = last;
        return false;
    }
    index = static_cast<std::int64_t>(r);
    return true;
}

} // namespace

// Both axes are worked out before the results are combined, so i and j are valid indices even when
// the point lies outside; a short-circuit could leave j unset.
bool GridFrame::toCell(double x, double y, std::int64_t& i, std::int64_t& j) const
{
    const bool inX = nearestIndex((x - originX) / cellSize, columns, i);
    const bool inY = nearestIndex((y - originY) / cellSize, rows, j);
    return inX && inY;
}

// The inside or outside answer is dropped, so a point beyond the grid lands on the nearest border
// cell.
Point2d GridFrame::snapToCell(const Point2d& p) const
{
    std::int64_t i = 0;
    std::int64_t j = 0;
    toCell(p.x, p.y, i, j);
    return {static_cast<double>(i), static_cast<double>(j)};
}

Point2d GridFrame::toCellCentre(const Point2d& p) const
{
    const Point2d cell = snapToCell(p);
    return {cell.x + 0.5, cell.y + 0.5};
}

// Points are rounded one by one and none are removed, so neighbouring points may end up on the
// same cell.
void GridFrame::toCells(CPolyline2d& polyline) const
{
    for (Point2d& p : polyline.GetPoints())
        p = snapToCell(p);
}

void GridFrame::toCellCentres(CPolyline2d& polyline) const
{
    for (Point2d& p : polyline.GetPoints())
        p = toCellCentre(p);
}

// Undoes toCell except for rounding and clamping: with origin -50 and cell size 0.5, x = -48.9 is
// cell 2, and cell 2 maps back to -49. Fractional and outside indices are accepted.
Point2d GridFrame::cellToDoc(double i, double j) const
{
    return {i * cellSize + originX, j * cellSize + originY};
}

} // namespace art
