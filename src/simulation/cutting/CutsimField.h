#pragma once
// The stock as a grid of heights over its XY rectangle, with the toolpath that cut each pixel last,
// the depth removed per toolpath and square tiles meshed for display. Not thread-safe: Cutsim
// serialises every access.

#include "geom/Primitives.h"
#include "relief/RenderMesh.h"
#include "simulation/cutting/BlockGrid.h"
#include "simulation/cutting/CutterStamps.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace sim {

using pixel_t = float;

class CutsimField
{
public:
    static constexpr int kTileSize = 250;
    // Marks are one byte: mark 0 is uncut, so toolpaths 0..254 are told apart.
    static constexpr int kMaxToolpathIndex = 254;

    CutsimField(int width, int height, Point2d origin, double pixelSize, double top, double bottom);

    int width() const { return m_width; }
    int height() const { return m_height; }
    double pixelSize() const { return m_pixelSize; }
    Point2d origin() const { return m_origin; }
    double bottom() const { return m_bottom; }
    int tilesAcross() const { return m_tilesAcross; }
    int tilesDown() const { return m_tilesDown; }
    int tileCount() const { return m_tilesAcross * m_tilesDown; }
    bool tileDirty(int tile) const { return m_dirty[static_cast<std::size_t>(tile)].load() != 0; }

    void clearPixel(int x, int y, int toolpathIndex);
    bool applyStamp(const cut_tool_pixel& stamp, int toolpathIndex);
    float height(int x, int y) const;
    // Sets one pixel's height as it is, with no mark, volume or dirty tile (test set-ups).
    void setHeight(int x, int y, float z);
    int toolpathAt(int x, int y) const;
    int tileIndexOf(int x, int y) const;
    // The tile's pixels with a one-pixel margin; false for an index outside the tiles.
    bool tilePixelRange(int tile, int& x0, int& y0, int& x1, int& y1) const;
    // Volume in mm³ removed by each toolpath index 0..253.
    std::vector<double> removedVolumes() const;

    void rebuildTiles(bool all, double tolerance);
    // Frees the triangles of the tile mesh handed out last for a tile; the object stays, so an
    // unchanged tile is still known by identity. Meshes that are not the field's are left alone.
    bool releaseTileMesh(const tri_vec_ptr& mesh);
    // Every tile is meshed anew at the next call for the tiles.
    void markAllDirty();
    void tileMeshes(std::vector<tri_vec_ptr>& out, double tolerance);
    void mergedMesh(std::vector<tri>& out, double tolerance);
    void meshTile(std::vector<tri>& out, int x0, int y0, int x1, int y1, double tolerance);
    void meshWhole(std::vector<tri>& out, double tolerance);
    // Appends one adaptively reduced mesh of the whole field. Pixels at or below the bottom sink
    // one millimetre below it first (all but the last row and column), for good.
    void reduceMesh(std::vector<tri>& out);
    void addTriangle(const Point& a, const Point& b, const Point& c, std::vector<tri>& out,
                     std::vector<std::pair<Point, Point>>& walls, double bottom) const;

    // Bytes held by heights and marks (blocks of one value keep only that value), and by the tile
    // meshes not yet released.
    std::size_t gridBytes() const;
    std::size_t meshBytes() const;

private:
    void markDirty(int tile) { m_dirty[static_cast<std::size_t>(tile)].exchange(1); }
    void meshTileSlot(int tile, double tolerance);
    Point corner(int x, int y) const;

    int m_width;
    int m_height;
    double m_pixelSize;
    Point2d m_origin;
    double m_top;
    double m_bottom;
    BlockGrid<pixel_t> m_heights;
    BlockGrid<unsigned char> m_marks;
    // Summed in double: float sums stop counting thin finishing passes after a deep pocket.
    std::array<double, 256> m_removedDepth{};
    int m_tilesAcross;
    int m_tilesDown;
    std::unique_ptr<std::atomic<unsigned char>[]> m_dirty;
    std::size_t m_dirtyCount;
    std::vector<tri_vec_ptr> m_tileMeshes;
};

} // namespace sim
