#pragma once
// Reliefs, tools and a brute-force drop checker for the 3D roughing and finishing tests.

#include "base/Expression.h"
#include "hole_fixture.h"
#include "relief/relief2.h"
#include "testsupport.h"
#include "toolpaths/kinds/Relief3DToolpath.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace relief3d {

// A columns × rows grid whose cell (i, j) holds height(x, y) at its point.
inline std::shared_ptr<art::relief> makeGrid(int columns, int rows, double cell,
                                             const std::function<double(double, double)>& height)
{
    auto grid = std::make_shared<art::relief>();
    REQUIRE(grid->allocate(columns, rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            grid->Setf(i, j, static_cast<float>(height(i * cell, j * cell)));
    return grid;
}

inline void setRelief(fixture::TestDocument& doc, std::shared_ptr<art::relief> grid, double cell,
                      double thickness)
{
    doc.relief3d.relief = std::move(grid);
    doc.relief3d.cellSize = cell;
    doc.relief3d.originX = 0.0;
    doc.relief3d.originY = 0.0;
    doc.relief3d.thickness = thickness;
}

// A 10 × 10 mm relief, flat at the given height, cells of 0.2 mm, under a 10 mm square "sq".
// Between cell points a cutter much larger than the cells sits at most a few microns low.
inline void flatRelief(fixture::TestDocument& doc, double height, double thickness)
{
    setRelief(doc, makeGrid(51, 51, 0.2, [height](double, double) { return height; }), 0.2, thickness);
    doc.addSquare("sq", 0, 0, 10);
}

// A hemisphere of radius 20 at the middle of a 60 × 60 mm grid, 0 around it.
inline std::shared_ptr<art::relief> hemisphere(double cell)
{
    const int n = static_cast<int>(std::lround(60.0 / cell)) + 1;
    return makeGrid(n, n, cell, [](double x, double y) {
        const double r2 = (x - 30) * (x - 30) + (y - 30) * (y - 30);
        return r2 < 400 ? std::sqrt(400 - r2) : 0.0;
    });
}

// A new toolpath of the kind through its create.
template <class T> std::shared_ptr<T> make(fixture::TestDocument& doc)
{
    auto t = std::dynamic_pointer_cast<T>(T::create(&doc, fixture::LoopToolpath::newUuid()));
    REQUIRE(t);
    return t;
}

// The document's variables as the design keeps them: "t" is the material thickness.
inline ExpressionContextConstPtr contextWithThickness(double thickness)
{
    VariableTable table;
    table.addVariable("t", "Thickness", thickness);
    return ExpressionContext::create(table, true);
}

inline qvTool makeTool(int type, double diameter)
{
    qvTool tool;
    tool.setType(type);
    tool.setNumber(7);
    tool.setDiameter(diameter);
    tool.setCornerRadius(type == qvTool::BallMill ? diameter / 2.0 : 0.0);
    tool.setLength(25.0);
    tool.setOverallLength(50.0);
    return tool;
}

inline void setTolerance(LinkedToolpath& t, double tolerance)
{
    ToolSettings s = t.settings();
    s.tolerance = tolerance;
    t.setToolSettings(s);
}

// Cutting points of an output mapped back to relief heights: plunge targets and feed moves,
// without the lift to the safe height that ends every path.
inline std::vector<Point> cuttingPoints(const holes::GcodeOutput& out, double thickness, double safe)
{
    std::vector<Point> points;
    for (std::size_t i = 0; i < out.moves.size(); ++i) {
        const holes::Move& m = out.moves[i];
        if (m.kind != 'P' && m.kind != 'L')
            continue;
        const bool lift = m.kind == 'L' && i > 0 && m.p.z == safe && out.moves[i - 1].p.x == m.p.x &&
                          out.moves[i - 1].p.y == m.p.y;
        if (!lift)
            points.push_back(Point(m.p.x, m.p.y, m.p.z + thickness));
    }
    return points;
}

// For every point, its height minus the tip height of a cutter of radius R dropped onto the grid
// points by brute force in numpy (ball or flat). Returns the smallest and largest difference.
inline void numpyDropGap(const art::relief& grid, double cell, double R, bool ball,
                         const std::vector<Point>& points, double& lowest, double& highest)
{
    tsupport::TempDir dir;
    std::string cells(reinterpret_cast<const char*>(grid.data()), grid.cellCount() * sizeof(float));
    tsupport::WriteBytes(dir.file("grid.f32"), cells);
    std::string text;
    char line[96];
    for (const Point& p : points) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", p.x, p.y, p.z);
        text += line;
    }
    tsupport::WriteBytes(dir.file("points.txt"), text);
    const char* script = R"(
import sys, numpy as np
path, w, h, cell, R, ball, pts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6] == '1', sys.argv[7]
g = np.fromfile(path, dtype=np.float32).astype(np.float64).reshape(h, w)
P = np.loadtxt(pts).reshape(-1, 3)
gaps = []
for x, y, z in P:
    i0, i1 = max(0, int(np.floor((x - R) / cell))), min(w - 1, int(np.ceil((x + R) / cell)))
    j0, j1 = max(0, int(np.floor((y - R) / cell))), min(h - 1, int(np.ceil((y + R) / cell)))
    X = np.arange(i0, i1 + 1) * cell
    Y = np.arange(j0, j1 + 1) * cell
    d2 = (X[None, :] - x) ** 2 + (Y[:, None] - y) ** 2
    inside = d2 <= R * R
    sub = g[j0:j1 + 1, i0:i1 + 1]
    tip = sub + np.sqrt(np.maximum(R * R - d2, 0.0)) - R if ball else sub
    gaps.append(z - tip[inside].max())
print(min(gaps), max(gaps), len(gaps))
)";
    const auto py = tsupport::RunPython(
        script, {dir.file("grid.f32"), std::to_string(grid.width()), std::to_string(grid.height()),
                 std::to_string(cell), std::to_string(R), ball ? "1" : "0", dir.file("points.txt")});
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    int count = 0;
    REQUIRE(std::sscanf(py.out.c_str(), "%lf %lf %d", &lowest, &highest, &count) == 3);
    REQUIRE(count == static_cast<int>(points.size()));
}

// Runs the program through rs274 and answers its canonical output; fails the test on an error.
inline std::string rs274(const holes::GcodeOutput& out)
{
    tsupport::TempDir dir;
    const std::string path = dir.file("job.ngc");
    tsupport::WriteBytes(path, out.program());
    const auto result = tsupport::RunRs274({"-g", path});
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    CHECK(result.out.find("PROGRAM_END()") != std::string::npos);
    return result.out;
}

} // namespace relief3d
