#pragma once
// A triangle mesh rendered into a height grid as seen from one of its six sides: every cell takes
// the highest surface point over it. Headless; the commands run it on a worker thread behind their
// progress dialog.

#include "geom/Plane.h"
#include "relief/relief2.h"

#include <array>
#include <memory>
#include <vector>

namespace vx {
class progress;
}

// A mesh rendered into a grid, and the grid's cell size in millimetres. An empty result (no grid)
// stands for a cancelled render.
struct MeshRelief
{
    std::shared_ptr<art::relief> grid;
    double cellSize = 0.0;
};

namespace meshrender {

// Cells on the longer side of the turned mesh.
constexpr int kLongSideCells = 4096;

// Which side faces up: 0 Top, 1 Bottom, 2 Left, 3 Right, 4 Front, 5 Back.
enum Orientation
{
    Top = 0,
    Bottom = 1,
    Left = 2,
    Right = 3,
    Front = 4,
    Back = 5
};

// The rotation of an orientation, row-major, acting on column vectors (x, y, z); any other index
// is Top. The entries come from cos and sin of the angle in radians, so a quarter turn keeps its
// 6.1e-17 where a hand-written table would have 0.
std::array<double, 9> orientationMatrix(int orientation);

// The grid of the faces seen from that side. Heights are millimetres above the lowest point of the
// turned mesh, uncovered cells hold art::kEmptyCell. A mesh without extent across x or y after
// turning gives a grid without cells (and cell size 0). The node (may be null) takes one step per
// usable face; when it is killed the render stops and the result is empty. Throws
// std::runtime_error when the grid cannot be allocated.
MeshRelief render(const std::vector<CFace>& faces, int orientation,
                  const std::shared_ptr<vx::progress>& node);

} // namespace meshrender
