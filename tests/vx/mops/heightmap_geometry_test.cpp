/*
 * Checks a height grid against known geometry: the form of its cutter-location geometry, the
 * heights at which cutters rest on it, its outlines, bounds, normals, translations and stored
 * bytes. The drop cases fill a grid from a formula with Grid, turn it into facets or bare vertices
 * with Build, and lift a cutter from far below until it touches. Expected values come from closed
 * formulas or from Python scripts fed through Join. The smallest cutter radius has to be set
 * before building, because it helps decide between facets and vertices.
 */
#include "mops/heightmap_geometry.h"

#include "base/Exception.h"
#include "base/serial/archive.h"
#include "base/threads/progress.h"
#include "geom/Transform.h"
#include "machining/DropCutter.h"
#include "machining/cl_geometry.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace {

// z receives offsets from the grid's corner, not world coordinates: with spacing 0.5 and an origin
// x of 1, column 3 is evaluated at 1.5 although the node lies at 2.5.
heightmap_geometry Grid(long w, long h, double sx, double sy, const std::function<double(double, double)>& z,
                        const Point& origin = Point(0, 0, 0))
{
    heightmap_geometry g(w, h, origin, sx, sy);
    for (long r = 0; r < h; ++r)
        for (long c = 0; c < w; ++c)
            g.SetHeight(c, r, float(z(double(c) * sx, double(r) * sy)));
    return g;
}

// Ends the running test when no geometry comes back, so callers can dereference the result.
std::shared_ptr<vx::cl_geometry> Build(const heightmap_geometry& g)
{
    auto cl = g.BuildCLGeometry(std::make_shared<vx::progress>(), 0, 0, 0.001);
    REQUIRE(cl);
    return cl;
}

// Gives a marker text when f does not throw, so the comparison with the expected message fails
// readably. Exceptions other than vx::Exception pass through to the test runner.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const vx::Exception& e) {
        return e.GetMessage();
    }
    return "(no exception)";
}

// Nine significant digits bring any float back exactly, so the scripts see the same heights as the
// grid. Callers put '|' between lists, and the scripts split on it.
std::string Join(const std::vector<double>& v)
{
    std::ostringstream out;
    out.precision(9);
    for (double x : v)
        out << x << ' ';
    return out.str();
}

} // namespace

TEST_CASE("heightmap_geometry: the form of the cutter-location geometry")
{
    // Vertices alone need at least 300 nodes on the shorter side and a radius above half the node
    // diagonal. At spacing 0.6 that half is 0.6 * sqrt(2) / 2 = 0.42426, so 0.4242 keeps the
    // facets and 0.4243 does not. A radius of 0 keeps them even at 500 x 500.
    struct Case
    {
        const char* name;
        long w, h;
        double spacing, radius;
        bool verticesOnly;
    } cases[] = {
        {"shorter side 299", 299, 400, 0.6, 5.0, false},
        {"shorter side 300, wide cutter", 300, 400, 0.6, 5.0, true},
        {"cutter just under half the node diagonal", 300, 300, 0.6, 0.4242, false},
        {"cutter just over half the node diagonal", 300, 300, 0.6, 0.4243, true},
        {"no cutter given", 500, 500, 0.1, 0.0, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        heightmap_geometry g(c.w, c.h, Point(0, 0, 0), c.spacing, c.spacing);
        g.SetSmallestCutterRadius(c.radius);
        CHECK(g.UsesVerticesOnly() == c.verticesOnly);
    }

    // Two facets per square with their edges and corners; a single row has no squares.
    auto small = Build(Grid(3, 4, 1, 1, [](double x, double y) { return x * 0.1 + y * 0.2; }));
    // 3 x 4 nodes make 2 x 3 = 6 squares, hence 12 facets. Edges and vertices are added per facet,
    // three of each, so both come to 36: neighbours do not share them.
    CHECK(small->facets.size() == 12);
    CHECK(small->edges.size() == 36);
    CHECK(small->vertices.size() == 36);
    // A grid without squares still has to yield a geometry object, only an empty one, since Build
    // refuses null.
    auto row = Build(Grid(50, 1, 1, 1, [](double x, double) { return x; }));
    CHECK(row->facets.empty());
    CHECK(row->edges.empty());
    CHECK(row->vertices.empty());

    heightmap_geometry big = Grid(300, 300, 0.6, 0.6, [](double, double) { return 0.0; });
    // 0.5 is above the 0.42426 limit for this spacing and both sides reach 300, so there is one
    // vertex per node, 300 * 300.
    big.SetSmallestCutterRadius(0.5);
    auto vertices = Build(big);
    CHECK(vertices->vertices.size() == 90000);
    CHECK(vertices->facets.empty());
    CHECK(std::fabs(vertices->vertices[0].normal.z - 1.0f) < 1e-6f);

    // Cancelled while adding rows: no geometry.
    auto killed = std::make_shared<vx::progress>();
    killed->Kill();
    CHECK_FALSE(bool(big.BuildCLGeometry(killed, 0, 0, 0.001)));
}

// The centre of a 0.6 mm square lies 0.42426 mm from its corners, farther than the ball's 0.4 mm
// radius, so facets are needed here although the grid has 300 nodes a side.
TEST_CASE("heightmap_geometry: a 0.8 mm ball never falls between the nodes of a 0.6 mm grid" *
          doctest::test_suite("slow"))
{
    // Flat at 0: on vertices alone the ball centred in a square touches nothing at all.
    heightmap_geometry g = Grid(300, 300, 0.6, 0.6, [](double, double) { return 0.0; });
    const vx::drop_cutter ball(0.4, 0.4, 0.4, 2, 0.4, 0);
    g.SetSmallestCutterRadius(ball.Radius());
    REQUIRE_FALSE(g.UsesVerticesOnly());
    auto cl = Build(g);
    auto rng = tsupport::MakeRng();
    // The nodes span 299 * 0.6 = 179.4, so a ball of radius 0.4 centred between 1 and 178 stays
    // wholly over the grid.
    std::uniform_real_distribution<double> u(1, 178);
    for (int k = 0; k < 2000; ++k) {
        vx::cl_point p(Point(u(rng), u(rng), -50));
        REQUIRE(cl->Drop(p, ball, false));
        REQUIRE(std::fabs(p.pos.z) < 1e-6f);
    }
}

// On vertices alone the tip rests at the maximum, over the nodes under the cutter, of node height
// minus the cutter's profile at that distance. That is a grey dilation with the negated profile as
// its structure.
TEST_CASE("heightmap_geometry: vertices-only drops equal a grey dilation" * doctest::test_suite("slow"))
{
    constexpr long n = 400;
    // No two nodes are exactly 0.75 apart, as 7.5 * 7.5 = 56.25 is not a sum of whole squares, so
    // rounding cannot decide whether a rim node counts. The script repeats n, cell and R: change
    // them together.
    constexpr double cell = 0.1, R = 0.75;
    heightmap_geometry g = Grid(
        n, n, cell, cell,
        [](double x, double y) { return 2.0 * std::sin(x * 0.4) * std::cos(y * 0.3) + 0.05 * x; },
        Point(-3, 2, 1.5));
    g.SetSmallestCutterRadius(R);
    REQUIRE(g.UsesVerticesOnly());
    auto cl = Build(g);
    const struct
    {
        const char* name;
        vx::drop_cutter cutter;
        // Python expression for the height of the cutter's underside above its tip at distance r
        // from the axis, pasted into the script. For the ball at r = 0.45 it gives 0.75 - 0.6 =
        // 0.15.
        const char* profile;
    } cases[] = {
        {"flat", vx::drop_cutter(R, R, 0, 3, R, 0), "0*r"},
        {"ball", vx::drop_cutter(R, R, R, 3, R, 0), "R-np.sqrt(np.maximum(R*R-r*r,0))"},
    };
    std::vector<double> heights;
    for (long r = 0; r < n; ++r)
        for (long c = 0; c < n; ++c)
            heights.push_back(double(g.GetHeight(c, r)));
    for (const auto& c : cases) {
        CAPTURE(c.name);
        std::vector<double> drops;
        // Every third node each way makes 134 * 134 drops. The script picks the same nodes in the
        // same row-by-row order with ref[::3, ::3].ravel(), so both loops must keep step with it.
        for (long r = 0; r < n; r += 3)
            for (long col = 0; col < n; col += 3) {
                vx::cl_point p(g.GetPoint(col, r));
                // Far below the surface, so that the height read afterwards comes from a contact
                // and not from the node the point was made from.
                p.pos.z = -1000;
                cl->Drop(p, c.cutter, false);
                // The heights sent to the script leave out the origin, so its z of 1.5 is taken
                // off again.
                drops.push_back(double(p.pos.z) - 1.5);
            }
        // k = 0.75 // 0.1 = 7 gives a 15 x 15 window, cut to the disc of radius R. Positions
        // outside the grid count as -1e9 and so never win the maximum.
        const std::string script = std::string(R"(
import sys, numpy as np
from scipy import ndimage
n, cell, R = 400, 0.1, 0.75
data = sys.stdin.read().split('|')
z = np.array(data[0].split(), float).reshape(n, n)
h = np.array(data[1].split(), float)
k = int(R // cell)
yy, xx = np.mgrid[-k:k+1, -k:k+1] * cell
r = np.hypot(xx, yy)
prof = )") + c.profile + R"(
foot = r <= R
ref = ndimage.grey_dilation(z, footprint=foot, structure=np.where(foot, -prof, 0), mode='constant', cval=-1e9)
ref = ref[::3, ::3].ravel()
print(np.abs(ref - h).max())
)";
        const auto result = tsupport::RunPython(script, {}, Join(heights) + "|" + Join(drops));
        REQUIRE_MESSAGE(result.exitCode == 0, result.err);
        CHECK(std::stod(result.out) < 2e-6);
    }
}

// A ball of radius r touching a sphere of radius Rs has its centre on a sphere of radius Rs + r,
// which gives the tip height in closed form. With 200 nodes a side the grid is built as facets.
TEST_CASE("heightmap_geometry: facet drops on a hemisphere follow its offset surface" *
          doctest::test_suite("slow"))
{
    constexpr long n = 200;
    constexpr double cell = 0.03, Rs = 2.9, r = 0.5;
    const double cx = 3.0, cy = 3.0;
    heightmap_geometry g = Grid(n, n, cell, cell, [&](double x, double y) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 < Rs * Rs ? std::sqrt(Rs * Rs - d2) : 0.0;
    });
    auto cl = Build(g);
    REQUIRE_FALSE(cl->facets.empty());
    const vx::drop_cutter ball(r, r, r, 3, r, 0);
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> xs, ys, drops, heights;
    double worst = 0;
    for (int k = 0; k < 300; ++k) {
        double dx = u(rng) * Rs / 2, dy = u(rng) * Rs / 2;
        // Keeps the samples within half the sphere's radius of its axis. The error limit below is
        // derived from the slope there and would be too tight farther out.
        if (dx * dx + dy * dy > Rs * Rs / 4)
            continue;
        vx::cl_point p(Point(cx + dx, cy + dy, -10));
        REQUIRE(cl->Drop(p, ball, false));
        // On the axis this is 3.4 - 0.5 = 2.9, the top of the sphere.
        const double exact = std::sqrt((Rs + r) * (Rs + r) - dx * dx - dy * dy) - r;
        worst = std::max(worst, std::fabs(double(p.pos.z) - exact));
        xs.push_back(cx + dx);
        ys.push_back(cy + dy);
        drops.push_back(double(p.pos.z));
    }
    // The facets are chords of the sphere: between nodes they lie below it by at most the sagitta of
    // half a cell diagonal, stretched by the slope where the ball touches (the samples reach half the
    // radius) and read vertically. About 1.05e-4 here; a fixed 1e-4 failed for seeds that happened to
    // touch the steepest facets (seed 1002: 1.02e-4).
    const double cosine = std::sqrt(1 - std::pow(Rs / 2 / (Rs + r), 2));
    // The sine of the steepest tilt is 1.45 / 3.4, so the cosine is 0.9045 and the half diagonal
    // along the slope 0.02345. Its square over 5.8, divided by the cosine, gives the 1.05e-4.
    const double halfDiagonal = cell * std::sqrt(2.0) / cosine / 2;
    const double sagitta = halfDiagonal * halfDiagonal / (2 * Rs) / cosine;
    CHECK(worst < sagitta);
    CHECK(worst > sagitta / 20); // the facets are not the sphere: a drop on exact geometry would be suspect
    for (long row = 0; row < n; ++row)
        for (long c = 0; c < n; ++c)
            heights.push_back(double(g.GetHeight(c, row)));
    // The ball resting on the nodes alone, by brute force outside: the facets only ever hold it higher.
    const auto result =
        tsupport::RunPython(R"(
import sys, numpy as np
n, cell, r = 200, 0.03, 0.5
d = sys.stdin.read().split('|')
z = np.array(d[0].split(), float).reshape(n, n)
x, y, h = (np.array(s.split(), float) for s in d[1:4])
gy, gx = np.mgrid[0:n, 0:n] * cell
worst = 0.0
for i in range(len(x)):
    dist = np.hypot(gx - x[i], gy - y[i])
    m = dist <= r
    lift = (z[m] - (r - np.sqrt(r * r - dist[m] ** 2))).max()
    worst = max(worst, lift - h[i])
print(worst)
)",
                            {}, Join(heights) + "|" + Join(xs) + "|" + Join(ys) + "|" + Join(drops));
    REQUIRE_MESSAGE(result.exitCode == 0, result.err);
    // A larger value would mean that a drop rests lower than some node allows. The nodes are
    // corners of the facets, so only rounding may cause that.
    CHECK(std::stod(result.out) <= 1e-6);
}

TEST_CASE("heightmap_geometry: outlines")
{
    // The level is an absolute height: the unset heights lie at the origin's z of 3, so 3.5 is
    // above them all and 2.0 below. doctest runs the case afresh for each subcase.
    heightmap_geometry g(5, 4, Point(10, 20, 3), 1.0, 1.0);
    SUBCASE("above every height: none")
    {
        CHECK(g.GetOutline(3.5).empty());
    }
    SUBCASE("below every height: one around the whole grid")
    {
        const auto out = g.GetOutline(2.0);
        REQUIRE(out.size() == 1);
        // A node's region reaches one column to the right and one row down. The nodes cover x 10
        // to 14 and y 20 to 23, so the outline spans 10 to 15 and 19 to 23.
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (std::size_t k = 0; k < out[0].Size(); ++k) {
            minX = std::min(minX, out[0][k].x), maxX = std::max(maxX, out[0][k].x);
            minY = std::min(minY, out[0][k].y), maxY = std::max(maxY, out[0][k].y);
        }
        CHECK(minX == 10.0);
        CHECK(maxX == 15.0); // column = width
        CHECK(minY == 19.0); // row -1
        CHECK(maxY == 23.0);
    }
    SUBCASE("a single node above the level, with rows twice as far apart")
    {
        heightmap_geometry one(5, 4, Point(10, 20, 0), 1.0, 2.0);
        one.SetHeight(2, 1, 1.0f);
        const auto out = one.GetOutline(0.5);
        REQUIRE(out.size() == 1);
        REQUIRE(out[0].Size() == 4);
        // Node (2, 1) lies at x = 10 + 2 = 12 and y = 20 + 1 * 2 = 22. The start point, the
        // direction and the absence of a repeated closing point are all pinned here.
        const Point2d expected[4] = {Point2d(12, 22), Point2d(12, 20), Point2d(13, 20), Point2d(13, 22)};
        for (int k = 0; k < 4; ++k)
            CHECK(out[0][std::size_t(k)] == expected[k]);
    }
}

// At height 3.05 the dome of radius 5 is a circle of radius sqrt(25 - 9.3025), about 3.96, well
// inside the grid, so one outline is expected. Unequal spacings in the second pass would expose a
// mix-up of sx and sy.
TEST_CASE("heightmap_geometry: hemisphere outlines agree with find_contours" * doctest::test_suite("slow"))
{
    for (double sy : {0.1, 0.2}) {
        CAPTURE(sy);
        const double sx = 0.1;
        const long w = 120, h = long(12.0 / sy);
        heightmap_geometry g = Grid(
            w, h, sx, sy,
            [](double x, double y) {
                const double d2 = (x - 6) * (x - 6) + (y - 6) * (y - 6);
                return d2 < 25 ? std::sqrt(25 - d2) : 0.0;
            },
            Point(1, 2, 0));
        const auto out = g.GetOutline(3.05);
        REQUIRE(out.size() == 1);
        std::vector<double> heights, xs, ys;
        for (long r = 0; r < h; ++r)
            for (long c = 0; c < w; ++c)
                heights.push_back(double(g.GetHeight(c, r)));
        for (std::size_t k = 0; k < out[0].Size(); ++k) {
            xs.push_back(out[0][k].x);
            ys.push_back(out[0][k].y);
        }
        std::ostringstream head;
        head << w << ' ' << h << ' ' << sx << ' ' << sy << '|';
        // find_contours answers in row and column indices, so the script scales them and adds the
        // origin, 1 and 2. It prints the contour count, the farthest our points lie from a
        // contour, then the farthest a contour point lies from our outline. The level 3.05 must
        // match the GetOutline call.
        const auto result =
            tsupport::RunPython(R"(
import sys, numpy as np
from skimage import measure
from shapely.geometry import LinearRing, LineString, Point
d = sys.stdin.read().split('|')
w, h, sx, sy = (float(v) for v in d[0].split()); w, h = int(w), int(h)
z = np.array(d[1].split(), float).reshape(h, w)
x = np.array(d[2].split(), float); y = np.array(d[3].split(), float)
cs = measure.find_contours(z, 3.05)
ref = np.concatenate([np.column_stack((1 + c[:, 1] * sx, 2 + c[:, 0] * sy)) for c in cs])
ours = LinearRing(np.column_stack((x, y)))
lines = [LineString(np.column_stack((1 + c[:, 1] * sx, 2 + c[:, 0] * sy))) for c in cs]
a = max(min(l.distance(Point(p)) for l in lines) for p in ours.coords)
b = max(ours.distance(Point(q)) for q in ref)
print(len(cs), a, b)
)",
                                {}, head.str() + Join(heights) + "|" + Join(xs) + "|" + Join(ys));
        REQUIRE_MESSAGE(result.exitCode == 0, result.err);
        std::istringstream in(result.out);
        int contours = 0;
        double ours = 0, theirs = 0;
        in >> contours >> ours >> theirs;
        CHECK(contours == 1);
        // Theirs runs between the nodes, ours through the nodes beside the boundary: every contour
        // point lies within one spacing of our outline, and ours within one node diagonal of theirs
        // (a turn of the walk passes a node diagonal to the region).
        CHECK(theirs <= sy + 1e-9);
        CHECK(ours <= std::hypot(sx, sy) + 1e-9);
    }
}

TEST_CASE("heightmap_geometry: bounds, normals and moves")
{
    heightmap_geometry g = Grid(
        4, 3, 0.5, 2.0, [](double x, double y) { return 0.5 * x + 0.25 * y; }, Point(1, 2, 3));
    // Bounds end at the outermost nodes: 1 + 3 * 0.5 = 2.5 and 2 + 2 * 2 = 6. The highest node
    // adds 0.5 * 1.5 and 0.25 * 4 to the origin's z.
    const vx::Bounds b = g.GetBounds(false);
    CHECK(b.GetMin() == Point(1, 2, 3));
    CHECK(b.GetMax() == Point(2.5, 6, 3 + 0.75 + 1.0));

    // A plane: the same normal everywhere, corners included.
    Point expected(-0.5, -0.25, 1);
    expected.Normalize();
    for (long r = 0; r < 3; ++r)
        for (long c = 0; c < 4; ++c)
            CHECK(g.NodeNormal(c, r) == expected);
    // A single node has no neighbour to take a slope from and yields the zero vector, so a caller
    // cannot count on unit length.
    CHECK(heightmap_geometry(1, 1, Point(0, 0, 0), 1, 1).NodeNormal(0, 0) == Point(0, 0, 0));
    // Indices end one before the size, so column 4 of 4 and row 3 of 3 are refused. The texts are
    // compared word for word.
    CHECK(MessageOf([&] { g.GetPoint(4, 0); }) == "CZData::GetData- x > Width or < 0");
    CHECK(MessageOf([&] { g.GetPoint(0, 3); }) == "CZData::GetData const- y > Height or < 0");
    CHECK(MessageOf([&] { g.SetHeight(0, -1, 1.0f); }) == "CZData::GetData- y > Height or < 0");
    CHECK(MessageOf([&] { g.SetHeight(5, 0, 1.0f); }) == "CZData::SetData- x > Width or < 0");

    vx::Transform3d shift;
    shift.SetOrigin(Point(1, -2, 5));
    // true adds the shift to the origin and false takes it off again: 1 + 1 = 2, 2 - 2 = 0, 3 + 5
    // = 8, then back to the start.
    g.Transform(shift, true);
    CHECK(g.GetBounds(false).GetMin() == Point(2, 0, 8));
    g.Transform(shift, false);
    CHECK(g.origin == Point(1, 2, 3));
    vx::Transform3d turn;
    turn.Rotate(Point(0, 0, 1), 0.3);
    // Heights over axis-aligned rows and columns cannot express a turned grid. The refusal must
    // come before the origin is changed, as the check after it confirms.
    CHECK(MessageOf([&] { g.Transform(turn, true); }) ==
          "heightmap_geometry::Transform - only translations allowed");
    CHECK(g.origin == Point(1, 2, 3));

    std::string text;
    g.GetDescription().Write(text);
    CHECK(text.find("\"TYPE\":\"heightmap\"") != std::string::npos);
    CHECK(text.find("\"BOUNDS\"") != std::string::npos);
    auto copy = g.Clone();
    CHECK(copy->GetBounds(false) == g.GetBounds(false));
}

TEST_CASE("heightmap_geometry: archives")
{
    heightmap_geometry g = Grid(
        6, 5, 0.5, 0.75, [](double x, double y) { return x * y - 1; }, Point(-1, 2, 0.5));
    vx::archive_buffer_out out;
    REQUIRE(g.Write(out));
    const std::string bytes = out.GetBuffer();
    // Five 8-byte values, two 4-byte sizes, 6 * 5 = 30 heights of 4 bytes and 4 closing bytes: 172
    // in all. A different sum means the stored layout has changed.
    CHECK(bytes.size() == 5 * 8 + 2 * 4 + 30 * 4 + 4);

    // Into a grid of another size: the stored size is taken.
    heightmap_geometry back(2, 2, Point(0, 0, 0), 1, 1);
    vx::archive_buffer_in in(bytes);
    REQUIRE(back.Read(in));
    CHECK(back.Width() == 6);
    CHECK(back.Height() == 5);
    CHECK(back.origin.IsIdentical(g.origin));
    CHECK(back.spacingY == 0.75);
    CHECK(back.heights.cells == g.heights.cells);

    // Every truncation and every flipped byte is refused, without a throw, leaving the grid alone.
    heightmap_geometry target(2, 2, Point(0, 0, 0), 1, 1);
    // Starts with an empty buffer and stops one byte short of the full one. The same target takes
    // every refused read, so a size or origin altered on the way shows in the checks after the
    // loops.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        vx::archive_buffer_in cut(bytes.substr(0, len));
        CHECK_FALSE(target.Read(cut));
    }
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        std::string flipped = bytes;
        // Flips one bit, which changes the byte whatever its value. A changed height would still
        // parse as a number, so refusing it takes more than a check of the sizes.
        flipped[k] = char(flipped[k] ^ 0x20);
        vx::archive_buffer_in bad(flipped);
        CAPTURE(k);
        CHECK_FALSE(target.Read(bad));
    }
    CHECK(target.Width() == 2);
    CHECK(target.origin == Point(0, 0, 0));
    // A size claiming four billion cells ends with the data, not with an allocation that large.
    std::string huge = bytes;
    // The two sizes follow the five 8-byte values, at offsets 40 and 44. Read low byte first, each
    // becomes 0x7FFFFFFF.
    huge[40] = huge[41] = huge[42] = char(0xFF), huge[43] = char(0x7F);
    huge[44] = huge[45] = huge[46] = char(0xFF), huge[47] = char(0x7F);
    vx::archive_buffer_in big(huge);
    CHECK_FALSE(target.Read(big));
}
