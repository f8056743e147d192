/*
 * Keeps the remaining stock as one height per pixel and turns it into triangles for display.
 * Stamps and cleared pixels lower heights, record the toolpath and its removed depth, and flag the
 * tile that owns the pixel. tileMeshes then meshes the flagged tiles afresh and hands out shared
 * lists, while mergedMesh, meshWhole and reduceMesh build whole meshes straight from the heights.
 * Meshing also writes: pixels at the bottom are sunk below it for good, which is how later passes
 * know them as cut through.
 */
#include "simulation/cutting/CutsimField.h"

#include "base/logging.h"
#include "simulation/cutting/CutsimHeights.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
// Each corner is compared with the first corner of its rectangle and not with its neighbour, so
// small steps cannot add up: of 10.000, 10.004 and 10.008 the third ends the run.
constexpr double kFlatRun = 0.005;
}

// Tile counts round up, so a width of 600 pixels gives three tiles, the last one only partly
// filled.
CutsimField::CutsimField(int width, int height, Point2d origin, double pixelSize, double top, double bottom)
    : m_width(width), m_height(height), m_pixelSize(pixelSize), m_origin(origin), m_top(top),
      m_bottom(bottom), m_heights(width, height, static_cast<pixel_t>(top)), m_marks(width, height, 0),
      m_tilesAcross(static_cast<int>(std::ceil(width / static_cast<double>(kTileSize)))),
      m_tilesDown(static_cast<int>(std::ceil(height / static_cast<double>(kTileSize))))
{
    m_dirtyCount = static_cast<std::size_t>(m_tilesAcross) * static_cast<std::size_t>(m_tilesDown);
    m_dirty.reset(new std::atomic<unsigned char>[m_dirtyCount]);
    // Atomics made by new[] may start without a value, so each one is stored to. Starting at 1
    // makes the first tileMeshes call mesh every tile.
    for (std::size_t i = 0; i < m_dirtyCount; ++i)
        m_dirty[i].store(1);
    // The slots stay null until their tile is first meshed.
    m_tileMeshes.resize(m_dirtyCount);
}

// Cuts one pixel right through. An index outside 0..254 still lowers the pixel but leaves its mark
// and the volumes alone.
void CutsimField::clearPixel(int x, int y, int toolpathIndex)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    const double old = m_heights.get(x, y);
    const auto cell = static_cast<pixel_t>(m_bottom);
    m_heights.set(x, y, cell);
    if (toolpathIndex >= 0 && toolpathIndex <= kMaxToolpathIndex) {
        m_marks.set(x, y, static_cast<unsigned char>(toolpathIndex + 1));
        // A pixel that meshing has sunk below the bottom is raised back to it here. The max keeps
        // that from counting as negative removal.
        m_removedDepth[static_cast<std::size_t>(toolpathIndex + 1)] +=
            std::max(old - static_cast<double>(cell), 0.0);
    }
    markDirty(tileIndexOf(x, y));
}

// Offers every pixel in the stamp's bounding box to stamp.cut, which decides by distance and
// height. The result tells whether any pixel accepted the stamp, which can happen at an unchanged
// height: an end mill passing again at the same depth takes over the marks and adds no volume.
bool CutsimField::applyStamp(const cut_tool_pixel& stamp, int toolpathIndex)
{
    // Pixels only ever fall from the top, so a stamp whose lowest end is above it cuts nothing:
    // skip the scan (rapids at retract height would otherwise visit their whole box).
    if (stamp.lowest() > static_cast<double>(static_cast<pixel_t>(m_top)))
        return false;
    double xmin = 0;
    double ymin = 0;
    double xmax = 0;
    double ymax = 0;
    stamp.extent(xmin, ymin, xmax, ymax);
    // Rounds to the nearest pixel: with origin 0 and spacing 0.1, 0.26 becomes floor(2.6 + 0.5) =
    // 3. This may take in a pixel just outside the box, which cut turns down, but misses none
    // inside. Clamping happens in double, before a far-off value could overflow the int.
    auto index = [this](double v, double origin, int n) {
        const double f = std::floor((v - origin) / m_pixelSize + 0.5);
        if (f < 0)
            return 0;
        if (f > n - 1)
            return n - 1;
        return static_cast<int>(f);
    };
    const int x0 = index(xmin, m_origin.x, m_width);
    const int x1 = index(xmax, m_origin.x, m_width);
    const int y0 = index(ymin, m_origin.y, m_height);
    const int y1 = index(ymax, m_origin.y, m_height);
    if (y1 < y0 || x1 < x0 || m_width <= 0 || m_height <= 0)
        return false;
    const bool marking = toolpathIndex >= 0 && toolpathIndex <= kMaxToolpathIndex;
    const auto mark = static_cast<unsigned char>(toolpathIndex + 1);
    double removed = 0;
    // Neighbouring pixels mostly share a tile, so the atomic flag is touched only when the scan
    // enters another one. No tile has index -1, so the first cut pixel always marks.
    int lastTile = -1;
    bool any = false;
    for (int y = y0; y <= y1; ++y) {
        const double py = m_origin.y + y * m_pixelSize;
        for (int x = x0; x <= x1; ++x) {
            const pixel_t old = m_heights.get(x, y);
            Point probe(m_origin.x + x * m_pixelSize, py, old);
            if (!stamp.cut(probe))
                continue;
            // The removed depth is taken from the value as stored in float, so the sums agree with
            // the grid and not with the unrounded probe.
            const auto cell = static_cast<pixel_t>(probe.z);
            m_heights.set(x, y, cell);
            if (marking) {
                m_marks.set(x, y, mark);
                removed += std::max(static_cast<double>(old) - static_cast<double>(cell), 0.0);
            }
            const int tile = tileIndexOf(x, y);
            if (tile != lastTile) {
                markDirty(tile);
                lastTile = tile;
            }
            any = true;
        }
    }
    if (marking)
        m_removedDepth[mark] += removed;
    return any;
}

float CutsimField::height(int x, int y) const
{
    return m_heights.get(x, y);
}

void CutsimField::setHeight(int x, int y, float z)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_heights.set(x, y, z);
}

// Undoes the offset of one in the marks, so a pixel that no numbered toolpath has cut gives -1.
int CutsimField::toolpathAt(int x, int y) const
{
    return static_cast<int>(m_marks.get(x, y)) - 1;
}

// Tiles are numbered row by row. On a field three tiles wide, pixel (260, 510) lies in column 1,
// row 2, which is tile 1 + 3 * 2 = 7. Coordinates outside the grid go to the nearest edge tile.
int CutsimField::tileIndexOf(int x, int y) const
{
    const int col = std::min(std::max(x / kTileSize, 0), m_tilesAcross - 1);
    const int row = std::min(std::max(y / kTileSize, 0), m_tilesDown - 1);
    return col + m_tilesAcross * row;
}

// The upper ends are exclusive. On a field 600 pixels wide, tile 0 spans pixels 0..250 and tile 1
// spans 249..500, so the cells between 249 and 250 are meshed by both and no gap opens between
// tiles.
bool CutsimField::tilePixelRange(int tile, int& x0, int& y0, int& x1, int& y1) const
{
    if (tile < 0 || tile >= tileCount())
        return false;
    const int col = tile % m_tilesAcross;
    const int row = tile / m_tilesAcross;
    x0 = std::max(col * kTileSize - 1, 0);
    x1 = std::min((col + 1) * kTileSize + 1, m_width);
    y0 = std::max(row * kTileSize - 1, 0);
    y1 = std::min((row + 1) * kTileSize + 1, m_height);
    return true;
}

// Depth sums become volumes through the pixel area: at 0.1 mm spacing a sum of 500 mm gives 0.01 *
// 500 = 5 mm³. Slot 0 belongs to the uncut mark and is skipped.
std::vector<double> CutsimField::removedVolumes() const
{
    std::vector<double> out(kMaxToolpathIndex);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = m_pixelSize * m_pixelSize * m_removedDepth[k + 1];
    return out;
}

// Puts a new list in the slot instead of refilling the old one, so holders of the old pointer keep
// their triangles and can tell from the pointer that the tile changed. Compacting comes last
// because meshTile may still sink pixels.
void CutsimField::meshTileSlot(int tile, double tolerance)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    tilePixelRange(tile, x0, y0, x1, y1);
    auto mesh = std::make_shared<std::vector<tri>>();
    meshTile(*mesh, x0, y0, x1, y1, std::fabs(tolerance));
    // The list grew by doubling; it is kept for as long as the tile stays unchanged.
    mesh->shrink_to_fit();
    // Cut blocks that came to one height (a pocket's floor) keep only that height again.
    m_heights.compact(x0, y0, x1, y1);
    m_marks.compact(x0, y0, x1, y1);
    m_tileMeshes[static_cast<std::size_t>(tile)] = mesh;
}

// Each flag is cleared before its tile is meshed, so a mark set in between would last until the
// next call.
void CutsimField::rebuildTiles(bool all, double tolerance)
{
    int meshed = 0;
    if (all || m_tileMeshes.size() != m_dirtyCount) {
        // All slots share one empty list for a moment. That works only because meshTileSlot
        // replaces a slot's pointer and never fills the list it finds there.
        m_tileMeshes.assign(m_dirtyCount, std::make_shared<std::vector<tri>>());
        for (std::size_t i = 0; i < m_dirtyCount; ++i) {
            m_dirty[i].exchange(0);
            meshTileSlot(static_cast<int>(i), tolerance);
            ++meshed;
        }
    } else {
        for (std::size_t i = 0; i < m_dirtyCount; ++i) {
            if (m_dirty[i].exchange(0) != 0) {
                meshTileSlot(static_cast<int>(i), tolerance);
                ++meshed;
            }
        }
    }
    vx::LogInfo(fmt::format("Cutsim {} tiles dirty of {}.", meshed, m_tilesAcross * m_tilesDown));
}

// Copies pointers and no triangles. A tile whose mesh was released comes back as an empty list
// until it is marked dirty again.
void CutsimField::tileMeshes(std::vector<tri_vec_ptr>& out, double tolerance)
{
    rebuildTiles(false, tolerance);
    out = m_tileMeshes;
}

bool CutsimField::releaseTileMesh(const tri_vec_ptr& mesh)
{
    if (!mesh)
        return false;
    for (const tri_vec_ptr& tile : m_tileMeshes)
        if (tile == mesh) {
            // Swapping with a temporary gives the memory back, where clear() would keep the
            // capacity. Everyone holding this pointer sees the list empty.
            std::vector<tri>().swap(*tile);
            return true;
        }
    return false;
}

void CutsimField::markAllDirty()
{
    for (std::size_t i = 0; i < m_dirtyCount; ++i)
        m_dirty[i].store(1);
}

// Replaces the contents of out, while meshTile, meshWhole and reduceMesh append. It is no
// read-only call, as meshTile may sink pixels near the bottom.
void CutsimField::mergedMesh(std::vector<tri>& out, double tolerance)
{
    // From the heights, tile by tile as the view has them: the tiles' own triangles may be gone
    // once the view holds their vertex data. The tiles stay dirty or clean as they were.
    out.clear();
    for (int tile = 0; tile < tileCount(); ++tile) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        tilePixelRange(tile, x0, y0, x1, y1);
        meshTile(out, x0, y0, x1, y1, std::fabs(tolerance));
    }
}

Point CutsimField::corner(int x, int y) const
{
    return Point(m_origin.x + x * m_pixelSize, m_origin.y + y * m_pixelSize,
                 static_cast<double>(m_heights.get(x, y)));
}

// Appends the mesh of pixels x0..x1-1 by y0..y1-1, which must lie inside the grid. It sinks
// cut-through pixels, covers the cells with rectangles or single quads, and finally drops walls
// from the collected edges to the bottom.
void CutsimField::meshTile(std::vector<tri>& out, int x0, int y0, int x1, int y1, double tolerance)
{
    // With the bottom at -10 and a tolerance of 0.01, a pixel at -9.995 is set to -11. The whole
    // unit keeps it clear of float rounding: 0.1 stored as float is slightly more than the double
    // 0.1 and would count as above.
    const double bottom = m_bottom;
    auto at = [this](int x, int y) { return m_heights.get(x, y); };
    // Pixels within the tolerance of the bottom count as cut through from now on.
    for (int y = y0; y < y1 - 1; ++y)
        for (int x = x0; x < x1 - 1; ++x)
            if (at(x, y) <= bottom + tolerance)
                m_heights.set(x, y, static_cast<pixel_t>(bottom - 1));

    std::vector<std::pair<Point, Point>> walls;
    auto above = [bottom](const Point& p) { return p.z > bottom; };
    auto wall = [&](const Point& a, const Point& b) {
        if (above(a) && above(b))
            walls.emplace_back(a, b);
    };
    // A cell is flat at z when its four corners lie within the flat tolerance of z, above the
    // bottom. Flat cells at one z join into rectangles, along the row and then down the rows: the
    // uncut top and the pocket floors, most of a typical stock, become a few quads.
    const int cellsAcross = x1 - 1 - x0;
    const int cellsDown = y1 - 1 - y0;
    // A range of n pixels has n - 1 cells. Without this return a negative count would become a
    // huge size for the vector below.
    if (cellsAcross <= 0 || cellsDown <= 0)
        return;
    auto flatAt = [&](int x, int y, pixel_t z) {
        return z > bottom && std::fabs(at(x, y) - z) < kFlatRun && std::fabs(at(x + 1, y) - z) < kFlatRun &&
               std::fabs(at(x, y + 1) - z) < kFlatRun && std::fabs(at(x + 1, y + 1) - z) < kFlatRun;
    };
    const auto across = static_cast<std::size_t>(cellsAcross);
    // One byte per cell, set once a rectangle begun in an earlier row covers it.
    std::vector<unsigned char> taken(across * static_cast<std::size_t>(cellsDown));
    auto cellIndex = [&](int x, int y) {
        return static_cast<std::size_t>(x - x0) + static_cast<std::size_t>(y - y0) * across;
    };
    auto isTaken = [&](int x, int y) { return taken[cellIndex(x, y)] != 0; };
    for (int j = y0; j <= y1 - 2; ++j) {
        int i = x0;
        while (i < x1 - 1) {
            if (isTaken(i, j)) {
                ++i;
                continue;
            }
            // The rectangle's far corner, exclusive: cells i..k-1 by j..m-1.
            int k = i + 1;
            int m = j + 1;
            const pixel_t z = at(i, j);
            // A cell that is not flat keeps k = i + 1 and m = j + 1 and is drawn alone. A flat one
            // grows to the right first, then takes further rows only if they are flat and free
            // over its full width, as two triangles must cover it all.
            if (flatAt(i, j, z)) {
                while (k < x1 - 1 && !isTaken(k, j) && flatAt(k, j, z))
                    ++k;
                auto rowFlat = [&](int y) {
                    for (int x = i; x < k; ++x)
                        if (isTaken(x, y) || !flatAt(x, y, z))
                            return false;
                    return true;
                };
                while (m < y1 - 1 && rowFlat(m))
                    ++m;
                for (int y = j; y < m; ++y)
                    std::fill_n(taken.data() + cellIndex(i, y), k - i, static_cast<unsigned char>(1));
            }
            const Point p00 = corner(i, j);
            const Point p10 = corner(k, j);
            const Point p11 = corner(k, m);
            const Point p01 = corner(i, m);
            // Splits along the diagonal whose ends are closer in height: with p01 at 5 and the
            // others at 0, the differences are 5 and 0, so the split runs from p00 to p11. All
            // four triangles turn clockwise seen from above, and addTriangle relies on that for
            // the direction of its walls.
            if (std::fabs(p01.z - p10.z) > std::fabs(p11.z - p00.z)) {
                addTriangle(p11, p10, p00, out, walls, bottom);
                addTriangle(p01, p11, p00, out, walls, bottom);
            } else {
                addTriangle(p01, p10, p00, out, walls, bottom);
                addTriangle(p01, p11, p10, out, walls, bottom);
            }
            // The walls run round the stock one way, the stock on their left seen from above:
            // the view lights each face by the side it shows.
            if (i == 0)
                wall(p01, p00);
            if (j == 0)
                wall(p00, p10);
            // m is the exclusive end, so this means m == m_height - 1, the last pixel row. The
            // edge tests use the field's size and not the tile's, so seams between tiles get no
            // walls.
            if (m - 1 == m_height - 2)
                wall(p11, p01);
            if (k == m_width - 1)
                wall(p10, p11);
            i = k;
        }
    }
    // Each edge becomes two triangles reaching down to the real bottom, not to the sunk heights.
    for (const auto& [a, b] : walls) {
        const Point a2(a.x, a.y, bottom);
        const Point b2(b.x, b.y, bottom);
        out.push_back(tri{Pointf(a), Pointf(b), Pointf(b2)});
        out.push_back(tri{Pointf(a), Pointf(b2), Pointf(a2)});
    }
}

void CutsimField::meshWhole(std::vector<tri>& out, double tolerance)
{
    meshTile(out, 0, 0, m_width, m_height, tolerance);
}

// Sinking takes no tolerance here, unlike in meshTile. The height adapter is a temporary that
// refers to this field and lasts only for the call.
void CutsimField::reduceMesh(std::vector<tri>& out)
{
    for (int y = 0; y < m_height - 1; ++y)
        for (int x = 0; x < m_width - 1; ++x)
            if (m_heights.get(x, y) <= m_bottom)
                m_heights.set(x, y, static_cast<pixel_t>(m_bottom - 1));
    ReduceMesh(out, CutsimHeights(*this), CutsimHeights::settings(*this));
}

// Triangles with two or three corners at or below the bottom vanish. With exactly one, the
// triangle is dropped too, but the edge between the two high corners becomes a wall. The edges
// follow the order a, b, c, so with clockwise triangles the hole lies to the right of the wall and
// the stock to its left.
void CutsimField::addTriangle(const Point& a, const Point& b, const Point& c, std::vector<tri>& out,
                              std::vector<std::pair<Point, Point>>& walls, double bottom) const
{
    const bool la = a.z <= bottom;
    const bool lb = b.z <= bottom;
    const bool lc = c.z <= bottom;
    const int low = int(la) + int(lb) + int(lc);
    if (low == 0) {
        out.push_back(tri{Pointf(a), Pointf(b), Pointf(c)});
    } else if (low == 1) {
        if (lc)
            walls.emplace_back(a, b);
        else if (la)
            walls.emplace_back(b, c);
        else
            walls.emplace_back(c, a);
    }
}

std::size_t CutsimField::gridBytes() const
{
    return m_heights.bytes() + m_marks.bytes();
}

// Counts capacity, the memory really held, so a released list adds nothing.
std::size_t CutsimField::meshBytes() const
{
    std::size_t bytes = 0;
    for (const auto& mesh : m_tileMeshes)
        if (mesh)
            bytes += mesh->capacity() * sizeof(tri);
    return bytes;
}

} // namespace sim
