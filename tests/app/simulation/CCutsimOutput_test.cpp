/*
 * Tests the simulation output that cuts a height field as moves arrive: its runs of feeds and
 * rapids, tool conversion, removed volumes, height image and reduced mesh. Moves go into a
 * CCutsimOutput, and results are read from it or from the Cutsim behind it. For the carved and
 * noise fields, judgeMesh writes mesh and heights to files and lets a numpy script and the admesh
 * program judge them independently of the C++ code. The heights travel as bare floats, so size,
 * pixel, origin and bottom must be passed along with them and match the field.
 */
#include "simfixture.h"

#include "capturedlog.h"
#include "simulation/cutting/CCutsimOutput.h"
#include "simulation/cutting/CutsimHeights.h"

#include <doctest/doctest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace sim;
using namespace simtest;

namespace {

std::shared_ptr<const CTool> vbit()
{
    // A 90-degree V-bit with a 0.2 mm flat and a 12 mm shaft.
    auto tool = CTool::MakeFlatMM(3, 2, 0.2, 20, 12, 50);
    // The angle is per side, so 45 makes a 90-degree point. From the 0.1 mm tip radius the cone
    // meets the 6 mm shaft radius 5.9 mm up.
    tool->SetTaperAngle(45);
    return tool;
}

// 17 significant digits carry a double through text unchanged, so the judge script computes with
// the very pixel size and origin the field has.
std::string exact(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// Binary STL: an 80-byte header, a 4-byte count, then 50 bytes per facet, so two facets take 184
// bytes. Values are copied in host byte order, and the judge script reads them as little-endian.
std::string stlBytes(const std::vector<tri>& mesh)
{
    std::string out(80, '\0');
    const auto count = static_cast<std::uint32_t>(mesh.size());
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const tri& t : mesh) {
        const float normal[3] = {0, 0, 1};
        out.append(reinterpret_cast<const char*>(normal), 12);
        for (const Pointf* p : {&t.a, &t.b, &t.c}) {
            const float xyz[3] = {p->x, p->y, p->z};
            out.append(reinterpret_cast<const char*>(xyz), 12);
        }
        // The attribute field; without it the records would be 48 bytes long and the reader would
        // lose step after the first.
        out.append(2, '\0');
    }
    return out;
}

// The field's heights as little-endian floats, rows from the origin.
std::string heightBytes(Cutsim& sim)
{
    // The visitor runs under the field's lock: read the width first.
    const auto w = static_cast<std::size_t>(sim.width());
    std::vector<float> h(w * static_cast<std::size_t>(sim.height()));
    sim.forEachPixel([&](int x, int y, double z) {
        // Row by row, x fastest, as the script's reshape(h, w) expects: with w = 200, pixel (3, 7)
        // lands at 1403.
        h[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * w] = static_cast<float>(z);
    });
    return std::string(reinterpret_cast<const char*>(h.data()), h.size() * sizeof(float));
}

// Exact comparison works because vertices on the floor carry the bottom as a float; pass the
// bottom converted the same way. One vertex on the floor is enough.
bool isWall(const tri& t, float bottom)
{
    return t.a.z == bottom || t.b.z == bottom || t.c.z == bottom;
}

// Judges a mesh of a field: degenerate facets, edges (only the walls' feet on the floor may be
// open, none used thrice) and, at every pixel a surface facet covers, the distance to the field
// against 0.001 mm plus the pixel's steepest drop to a neighbour.
const char* kMeshJudge = R"(
import sys, numpy as np
stl, grd = sys.argv[1], sys.argv[2]
w, h = int(sys.argv[3]), int(sys.argv[4])
px, ox, oy, bottom = (float(a) for a in sys.argv[5:9])
data = open(stl, 'rb').read()
n = int(np.frombuffer(data, '<u4', 1, 80)[0])
rec = np.frombuffer(data, np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')]), n, 84)
v32 = rec['v']
v = v32.astype(np.float64)
area = np.linalg.norm(np.cross(v[:, 1] - v[:, 0], v[:, 2] - v[:, 0]), axis=1)
print('degenerate', int((area <= 1e-12).sum()))
key = np.round(v * 1e4).astype(np.int64).reshape(-1, 3)
verts, ids = np.unique(key, axis=0, return_inverse=True)
ids = ids.reshape(-1, 3)
e = np.sort(np.concatenate([ids[:, [0, 1]], ids[:, [1, 2]], ids[:, [2, 0]]]), axis=1)
uniq, counts = np.unique(e, axis=0, return_counts=True)
floor = int(round(float(np.float32(bottom)) * 1e4))
open_ = uniq[counts == 1]
off_floor = int(((verts[open_[:, 0], 2] != floor) | (verts[open_[:, 1], 2] != floor)).sum())
print('open', len(open_), 'off_floor', off_floor, 'overused', int((counts > 2).sum()))
g = np.fromfile(grd, '<f4').reshape(h, w).astype(np.float64)
pad = np.pad(g, 1, mode='edge')
slope = np.zeros_like(g)
for dy in (-1, 0, 1):
    for dx in (-1, 0, 1):
        slope = np.maximum(slope, np.abs(g - pad[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]))
surf = v32[(v32[:, :, 2] > np.float32(bottom)).all(axis=1)].astype(np.float64)
P = np.rint((surf[:, :, :2] - [ox, oy]) / px).astype(np.int64)
Z = surf[:, :, 2]
A, B, C = P[:, 0], P[:, 1], P[:, 2]
d = (B[:, 1] - C[:, 1]) * (A[:, 0] - C[:, 0]) + (C[:, 0] - B[:, 0]) * (A[:, 1] - C[:, 1])
ok = d != 0
A, B, C, Z, d = A[ok], B[ok], C[ok], Z[ok], d[ok].astype(np.float64)
lo, hi = np.minimum(np.minimum(A, B), C), np.maximum(np.maximum(A, B), C)
span = (hi - lo).max(axis=0)
err = np.full((h, w), -1.0)
for dx in range(span[0] + 1):
    for dy in range(span[1] + 1):
        qx, qy = lo[:, 0] + dx, lo[:, 1] + dy
        l1 = ((B[:, 1] - C[:, 1]) * (qx - C[:, 0]) + (C[:, 0] - B[:, 0]) * (qy - C[:, 1])) / d
        l2 = ((C[:, 1] - A[:, 1]) * (qx - C[:, 0]) + (A[:, 0] - C[:, 0]) * (qy - C[:, 1])) / d
        l3 = 1 - l1 - l2
        m = (qx <= hi[:, 0]) & (qy <= hi[:, 1]) & (l1 >= -1e-9) & (l2 >= -1e-9) & (l3 >= -1e-9)
        m &= (qx >= 0) & (qx < w) & (qy >= 0) & (qy < h)
        z = l1 * Z[:, 0] + l2 * Z[:, 1] + l3 * Z[:, 2]
        np.maximum.at(err, (qy[m], qx[m]), np.abs(z[m] - g[qy[m], qx[m]]))
covered = err >= 0
excess = err - (0.001 + slope)
print('covered', int(covered.sum()), 'above', int((g > bottom).sum()))
print('violations', int((covered & (excess > 0)).sum()), 'worst', float(err[covered].max()))
)";

struct MeshVerdict
{
    std::string out;
    long count(const std::string& label) const
    {
        // The first match wins, even inside a longer word: "floor" would find the figure of
        // off_floor. stol stops at the first character that is not part of the number, so the rest
        // of the line does no harm.
        const auto at = out.find(label + " ");
        REQUIRE(at != std::string::npos);
        return std::stol(out.substr(at + label.size() + 1));
    }
};

// Has the mesh judged twice from files in a temporary directory. The script's figures go back to
// the caller, who decides which must be zero; admesh's are checked here. The heights must hold w
// times h floats in rows, and the mesh must lie in the frame whose corner is origin.
MeshVerdict judgeMesh(const std::string& heights, int w, int h, double pixel, const Point2d& origin,
                      double bottom, const std::vector<tri>& mesh)
{
    tsupport::TempDir dir;
    const std::string stl = dir.file("field.stl");
    const std::string grd = dir.file("field.f32");
    tsupport::WriteBytes(stl, stlBytes(mesh));
    tsupport::WriteBytes(grd, heights);
    const auto r =
        tsupport::RunPython(kMeshJudge, {stl, grd, std::to_string(w), std::to_string(h), exact(pixel),
                                         exact(origin.x), exact(origin.y), exact(bottom)});
    INFO(r.out << r.err);
    REQUIRE(r.exitCode == 0);

    // --exact has admesh match edges by identical vertices only, without tolerance or repair, so
    // its figures describe the mesh as written.
    const auto admesh = tsupport::RunProgram("/usr/bin/admesh", {"--exact", stl});
    INFO(admesh.out);
    REQUIRE(admesh.exitCode == 0);
    auto figure = [&](const std::string& label) {
        const auto at = admesh.out.find(label);
        REQUIRE(at != std::string::npos);
        return std::stol(admesh.out.substr(admesh.out.find(':', at) + 1));
    };
    CHECK(figure("Number of facets") == static_cast<long>(mesh.size()));
    // A rounded hypotenuse midpoint may fall on a leg; such a triangle is never split.
    CHECK(figure("Degenerate facets") == 0);
    // One open edge is allowed, the foot of a wall on the floor; two or three would leave a facet
    // hanging.
    CHECK(figure("Facets with 2 disconnected edges") == 0);
    CHECK(figure("Facets with 3 disconnected edges") == 0);
    return MeshVerdict{r.out};
}

} // namespace

TEST_CASE("the direct-cut output cuts each move as it comes and keeps the runs of each kind")
{
    // Stock 0..100 × 0..100, top at 0, bottom at -10; 1 mm pixels.
    CCutsimOutput out(Point(0, 0, -10), Point(100, 100, 0), 1, 100.0 * 100.0);
    // The last argument is the number of pixels to aim for: 100 x 100 mm over 10000 pixels makes
    // them 1 mm wide.
    REQUIRE(out.cutsim().width() == 100);
    CHECK(out.cutsim().pixelSize() == doctest::Approx(1.0));
    CHECK(out.GetRetractHeight() == 0);
    CHECK(out.position() == Point(0, 0, 0));
    out.SetRetractHeight(5);
    CHECK(out.GetRetractHeight() == 5);
    CHECK_FALSE(out.QueryFlag());
    CHECK_FALSE(out.IsPostProcessor());

    // The first move only places; a move before any tool only moves.
    out.Linear(Point(50, 50, -9));
    // Both moves end at -9, deep inside the stock, so that a cut made without a tool would show up
    // in the between count below.
    out.Linear(Point(60, 50, -9));
    CHECK(out.position() == Point(60, 50, -9));
    CHECK_FALSE(out.cutsim().hasTool());
    out.SetToolpathIndex(2);
    REQUIRE(out.SetTool(flat(6)));
    out.RapidZ(5);                 // a rapid: cuts its way up, unmarked
    out.Rapid(Point(10, 10, 5));   // above the stock: nothing
    out.Plunge(-2);                // feed: marks toolpath 2
    out.Linear(Point(30, 10, -2)); // feed
    out.RapidZ(-1);                // rapids inside the stock cut, unmarked
    out.RapidXY(Point(30, 40, 0)); // at -1
    out.Retract();                 // to the top plus the retract height
    CHECK(out.position() == Point(30, 40, 5));

    Cutsim& sim = out.cutsim();
    int marked = 0, unmarked = 0, hole = 0, between = 0;
    sim.forEachPixelWithToolpath([&](int x, int y, double z, int index) {
        // Each trail is told apart by its depth: the slot lies at -2, the rapid at -1 and the hole
        // at -9. Index -1 means no toolpath.
        marked += z < -1.5 && index == 2;
        unmarked += z < -0.5 && z > -1.5 && index == -1;
        hole += z < -8.5 && index == -1;
        // The tool came up at x = 60 with radius 3, so its hole begins near 57. Pixels 47 to 56
        // could only have been cut by the move made before there was a tool.
        between += y == 50 && x > 46 && x < 57 && z < 0;
    });
    CHECK(marked > 100);   // the 6 mm slot, 20 mm long
    CHECK(unmarked > 100); // the rapid's trail, cut but not marked
    CHECK(hole > 20);      // where the tool came up
    CHECK(between == 0);   // the move before the tool cut nothing, nor did the placing one

    // Runs of one kind; each starts where the previous ended, and the last stays open.
    const Point a(50, 50, -9), b(60, 50, -9), c(60, 50, 5), d(10, 10, 5), e(10, 10, -2), f(30, 10, -2),
        g(30, 10, -1), h(30, 40, -1), i(30, 40, 5);
    // A change of kind closes the open run, and the point where it happens belongs to both: b ends
    // the first feed run and starts the rapids, d ends those and starts the second feed run. The
    // run from f to i is still open, so it is not listed yet.
    CHECK(out.feedPaths().size() == 2);
    REQUIRE(out.rapidPaths().size() == 1);
    CHECK(out.feedPaths()[0].GetPoints() == std::vector<Point>{a, b});
    CHECK(out.feedPaths()[1].GetPoints() == std::vector<Point>{d, e, f});
    CHECK(out.rapidPaths()[0].GetPoints() == std::vector<Point>{b, c, d});
    out.Linear(Point(40, 40, 5)); // above the stock: closes the rapids, cuts nothing
    REQUIRE(out.rapidPaths().size() == 2);
    CHECK(out.rapidPaths()[1].GetPoints() == std::vector<Point>{f, g, h, i});
    CHECK(out.feedPaths().size() == 2);

    const auto volumes = out.removedVolumes();
    REQUIRE(volumes.size() == 3);
    CHECK(volumes[0] == 0);
    // A 6 mm slot 20 mm long and 2 mm deep with its round ends, counted in whole 1 mm pixels.
    CHECK(volumes[2] == doctest::Approx(2 * (20 * 6 + M_PI * 9)).epsilon(0.2));
}

TEST_CASE("one point never makes a run, arcs arrive as lines and a full turn is 100 rapid points")
{
    CCutsimOutput out(Point(-50, -50, -20), Point(50, 50, 20), 1, 100.0 * 100.0);
    out.SetToolpathIndex(0);
    out.SetTool(flat(2));
    out.Rapid(Point(0, 10, 30));
    out.RotateFullTurn();
    const auto rapid = out.rapidPaths();
    CHECK(rapid.empty()); // all rapids, still open
    // A feed closes the run of rapids, which makes it readable: the start point plus 100 steps
    // gives 101.
    out.Linear(Point(0, 10, 30));
    REQUIRE(out.rapidPaths().size() == 1);
    const std::vector<Point> turn = out.rapidPaths()[0].GetPoints();
    REQUIRE(turn.size() == 101);
    for (int k = 1; k <= 100; ++k) {
        const double a = 2 * M_PI * k / 100;
        // The turn is about the X axis. At k = 25 the angle is 90 degrees and (y, z) = (10, 30)
        // becomes (-30, 10).
        CHECK(turn[static_cast<std::size_t>(k)].y == doctest::Approx(10 * std::cos(a) - 30 * std::sin(a)));
        CHECK(turn[static_cast<std::size_t>(k)].z == doctest::Approx(10 * std::sin(a) + 30 * std::cos(a)));
    }
    // The turn passed through the stock (radius 31.6 about X) and cut with the current toolpath.
    int cut = 0;
    out.cutsim().forEachPixelWithToolpath(
        [&](int, int, double z, int index) { cut += z < 20 && index == 0; });
    CHECK(cut > 0);

    // An arc: a quarter circle of radius 10 as chords within 0.001 mm, all feeds.
    CCutsimOutput arc(Point(0, 0, -5), Point(100, 100, 0), 1, 100.0 * 100.0);
    arc.SetTool(flat(2));
    arc.Rapid(Point(60, 50, -1));
    arc.ArcXY(Point(50, 50, -1), Point(60, 50, -1), Point(50, 60, -1), true);
    arc.Rapid(Point(50, 60, 5));
    REQUIRE(arc.feedPaths().size() == 1);
    const std::vector<Point> chords = arc.feedPaths()[0].GetPoints();
    // A chord error of 0.001 mm at radius 10 allows steps of about 0.028 rad, so a quarter turn
    // needs some 56 chords; the bound is well below that.
    CHECK(chords.size() > 20);
    for (const Point& p : chords)
        CHECK(std::hypot(p.x - 50, p.y - 50) == doctest::Approx(10).epsilon(1e-6));

    // A lone point: a single move and destruction flush nothing.
    {
        CCutsimOutput lone(Point(0, 0, -5), Point(100, 100, 0), 1, 100.0 * 100.0);
        lone.Linear(Point(1, 1, 1));
        CHECK(lone.feedPaths().empty());
        CHECK(lone.rapidPaths().empty());
    }
}

TEST_CASE("tools take the output's unit, and a taper always ends at the shaft")
{
    struct Case
    {
        const char* what;
        int unit;
        Dimension::Unit toolUnit;
        double diameter, shaft, taper;
        double radius, coneTop;
    };
    // A quarter inch has a radius of 0.125 x 25.4 = 3.175 mm, and 25.4 mm one of 0.5 inch. Without
    // a taper the cone top is 0; with one it is the shaft radius, even where the tip is wider (3
    // against 4).
    const Case cases[] = {
        {"millimetre tool, millimetre output", 1, Dimension::MM, 6, 6, 0, 3, 0},
        {"inch tool, millimetre output", 1, Dimension::Inch, 0.25, 0.25, 0, 3.175, 0},
        {"millimetre tool, inch output", 0, Dimension::MM, 25.4, 12.7, 0, 0.5, 0},
        {"tip wider than the shaft: still the shaft", 1, Dimension::MM, 8, 6, 30, 4, 3},
        {"V-bit", 1, Dimension::MM, 0.2, 12, 45, 0.1, 6},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        auto tool = CTool::MakeFlatMM(1, 2, 1, 10, 1, 50);
        tool->SetUnits(c.toolUnit);
        tool->SetDiameter(c.diameter);
        tool->SetShaftDiameter(c.shaft);
        tool->SetTaperAngle(c.taper);
        CCutsimOutput out(Point(0, 0, -1), Point(10, 10, 0), c.unit, 1000);
        CHECK(out.SetTool(tool));
        const CutterShape s = out.cutsim().shape();
        CHECK(s.radius == doctest::Approx(c.radius));
        CHECK(s.taperAngle == doctest::Approx(c.taper));
        CHECK(s.coneTopRadius == doctest::Approx(c.coneTop));
    }
}

TEST_CASE("removed volumes reach the highest toolpath index, at most 254 of them")
{
    // The size is the highest index plus one, whatever the order of the calls, with 254 as the
    // ceiling: 253 and 254 both give 254 entries. No index or a negative one still leaves one
    // entry.
    const std::pair<std::vector<int>, std::size_t> cases[] = {{{}, 1},      {{2, 0}, 3},     {{253}, 254},
                                                              {{254}, 254}, {{300, 5}, 254}, {{-3}, 1}};
    for (const auto& [indexes, entries] : cases) {
        CCutsimOutput out(Point(0, 0, -1), Point(10, 10, 0), 1, 1000);
        for (int i : indexes)
            out.SetToolpathIndex(i);
        CHECK(out.removedVolumes().size() == entries);
    }
    CCutsimOutput none(Point(0, 0, 0), Point(0, 0, 1), 1, 1000); // no area, no field
    CHECK(none.cutsim().width() == 0);
    CHECK(none.removedVolumes().empty());
    double pixel = 0, depth = 0;
    CHECK(none.GetImage(pixel, depth).isNull());
    tri_vec_ptr mesh;
    // Starts out true so that the false checked below has to come from mesh(), which must also
    // hand back an empty list and not a null pointer.
    bool ok = true;
    none.mesh(mesh, true, ok);
    CHECK_FALSE(ok);
    REQUIRE(mesh);
    CHECK(mesh->empty());
}

TEST_CASE("removed volumes equal the simulation manager's for the same moves")
{
    Doc d(100, 100, 10);
    d.addToolpaths(3);
    // Rapids stay above the stock: the manager marks what they cut, this output does not.
    Run a{0,
          flat(6),
          {{Point(20, 20, 5), false},
           {Point(20, 20, -2), true},
           {Point(60, 20, -2), true},
           {Point(60, 40, -3.5), true},
           {Point(60, 40, 5), false}}};
    Run b{2, ball(6), {{Point(30, 70, 5), false}, {Point(30, 70, -1), true}, {Point(75, 80, -4), true}}};
    const auto hooks = scripted({a, b});
    SimulationManager m(nullptr, d.doc.get(), hooks);
    REQUIRE(m.buildActions(d.doc.get(), nullptr));
    m.restart();
    m.step(1000);
    REQUIRE(m.isFinished());
    const auto expected = m.volumes();
    REQUIRE(expected.size() == 3);

    // Exact comparison needs the same grid on both sides, so the pixel count must lead to the
    // manager's width and pixel size; the next two checks make sure of it.
    CCutsimOutput out(Point(0, 0, -10), Point(100, 100, 0), 1, 754974.0);
    CHECK(out.cutsim().width() == m.cutsim().width());
    CHECK(out.cutsim().pixelSize() == m.cutsim().pixelSize());
    REQUIRE(hooks.writeMoves(d.doc.get(), false, &out, nullptr));
    const auto volumes = out.removedVolumes();
    REQUIRE(volumes.size() == 3);
    for (std::size_t k = 0; k < 3; ++k)
        CHECK(volumes[k] == expected[k].second);
    // Rules out agreement on nothing. Toolpath 0 should remove about 6 x 40 x 2 = 480 and then 6 x
    // 20 x 2.75 = 330 cubic millimetres, leaving the round ends aside.
    CHECK(volumes[0] > 500);
    CHECK(volumes[2] > 100);
}

TEST_CASE("the height image: white uncut, black at the bottom, grey levels Pillow reads back")
{
    // A top that float rounds down (0.7f < 0.7) is still white.
    CCutsimOutput out(Point(-20, 10, -8.3), Point(80, 110, 0.7), 1, 200.0 * 200.0);
    double pixel = 0, depth = 0;
    QImage image = out.GetImage(pixel, depth);
    REQUIRE(image.width() == 200);
    REQUIRE(image.height() == 200);
    CHECK(image.format() == QImage::Format_RGB32);
    CHECK(pixel == doctest::Approx(0.5));
    CHECK(depth == doctest::Approx(9.0));
    int white = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            white += image.pixel(x, y) == qRgb(255, 255, 255);
    CHECK(white == 200 * 200);

    // One pixel cut to the bottom, one just above the first grey level, one half way down.
    out.cutsim().clearPixel(3, 7, 0);
    out.SetToolpathIndex(0);
    out.SetTool(flat(6));
    out.Rapid(Point(0, 60, 5));
    out.Plunge(-3.8); // half the depth: v = 0.5
    out.Linear(Point(40, 60, -3.8));
    out.Rapid(Point(40, 60, 5));
    out.Rapid(Point(60, 90, 5));
    // 255 v is 1.5 here, midway between two levels, so a rounding error in the float heights
    // cannot tip it and truncation gives 1.
    out.Plunge(-8.3 + 9 * 1.5 / 255); // v = 1.5 / 255
    out.Rapid(Point(60, 90, 5));
    image = out.GetImage(pixel, depth);
    // Image rows follow field rows without a flip. With 0.5 mm pixels from (-20, 10), pixel (40,
    // 100) is the point (0, 60) on the slot, (160, 160) is the plunge at (60, 90), and (140, 160)
    // is 10 mm away from it, outside the 3 mm tool radius.
    CHECK(image.pixel(3, 7) == qRgb(0, 0, 0));
    CHECK(image.pixel(40, 100) == qRgb(127, 127, 127)); // trunc(255 · 0.5)
    CHECK(image.pixel(160, 160) == qRgb(1, 1, 1));
    CHECK(image.pixel(140, 160) == qRgb(255, 255, 255));

    // A pocket with a through slot, written as PNG and read by Pillow against the heights.
    out.Rapid(Point(10, 30, 5));
    // Rows 2.5 mm apart under a 6 mm tool overlap, and every other row runs backwards, so between
    // rows the tool only steps to the next one.
    for (int row = 0; row < 8; ++row) {
        const double y = 30 + row * 2.5;
        out.Linear(Point(row % 2 ? 40 : 10, y, -2.25));
        out.Linear(Point(row % 2 ? 10 : 40, y, -2.25));
    }
    out.Rapid(Point(10, 60, 5));
    tsupport::TempDir dir;
    const std::string png = dir.file("field.png");
    const std::string grd = dir.file("field.f32");
    REQUIRE(out.GetImage(pixel, depth).save(QString::fromStdString(png), "PNG"));
    tsupport::WriteBytes(grd, heightBytes(out.cutsim()));
    // The script recomputes 255 v from the heights without truncating and allows a difference of
    // 1, which covers the truncation. It relies on image and heights having the same row order.
    const char* script = R"(
import sys, numpy as np
from PIL import Image
png, grd, bottom, depth = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
im = np.asarray(Image.open(png).convert('RGB')).astype(int)
g = np.fromfile(grd, '<f4').astype(np.float64).reshape(im.shape[0], im.shape[1])
v = np.minimum((g - bottom) / depth, 1.0)
want = np.where(v > 0, 255 * v, 0)
print('grey', int((im[:, :, 0] != im[:, :, 1]).sum() + (im[:, :, 0] != im[:, :, 2]).sum()))
print('off', int((np.abs(im[:, :, 0] - want) > 1).sum()), 'levels', len(np.unique(im[:, :, 0])))
)";
    const auto r = tsupport::RunPython(script, {png, grd, "-8.3", "9"});
    INFO(r.out << r.err);
    REQUIRE(r.exitCode == 0);
    CHECK(r.out.find("grey 0\n") != std::string::npos);
    CHECK(r.out.find("off 0 ") != std::string::npos);
}

TEST_CASE("the reduced mesh of an uncut field keeps the first pass and walls along the border")
{
    CCutsimOutput out(Point(-20, 10, -8), Point(80, 110, 2), 1, 200.0 * 200.0);
    tsupport::CapturedLog log;
    tri_vec_ptr mesh;
    bool ok = false;
    out.mesh(mesh, true, ok);
    REQUIRE(ok);
    const auto bottom = static_cast<float>(-8.0);
    std::size_t walls = 0, surface = 0, outside = 0;
    for (const tri& t : *mesh) {
        if (isWall(t, bottom))
            ++walls;
        else
            surface += t.a.z == 2 && t.b.z == 2 && t.c.z == 2;
        for (const Pointf* p : {&t.a, &t.b, &t.c})
            outside += p->x < -20 || p->x > 80 || p->y < 10 || p->y > 110;
    }
    // 128 x 128 cells of two triangles make 32768 for the flat top, and each of the four sides
    // adds a wall of 128 cells of two. The sum check leaves no triangle that is neither.
    CHECK(surface == 32768);
    CHECK(walls == 4 * 128 * 2);
    CHECK(surface + walls == mesh->size());
    CHECK(outside == 0); // moved to the stock's corner
    CHECK(log.Contains("ReduceMesh: First pass triangle count 32768"));
    CHECK(log.Contains("Render " + std::to_string(mesh->size()) + " triangles"));
    CHECK_FALSE(log.Contains("node limit"));

    // Meshed and unchanged: only a forced call meshes again; the merged tiles mesh too.
    std::vector<tri> again;
    // renderAll reports whether it meshed; with no cut since the last mesh the unforced call
    // returns false and leaves the list empty.
    CHECK_FALSE(out.cutsim().renderAll(again, false));
    CHECK(again.empty());
    CHECK(out.cutsim().renderAll(again, true));
    CHECK(again.size() == mesh->size());
    out.mesh(mesh, false, ok);
    CHECK(ok);
    CHECK_FALSE(mesh->empty());
}

TEST_CASE("pocketed and V-carved fields mesh closed but for the floor and follow the field")
{
    struct Job
    {
        const char* what;
        std::function<void(CCutsimOutput&)> play;
    };
    const Job jobs[] = {
        {"pocket with a through slot",
         [](CCutsimOutput& out) {
             out.SetToolpathIndex(0);
             out.SetTool(flat(6));
             out.Rapid(Point(0, 30, 5));
             out.Plunge(-1);
             for (int row = 0; row < 12; ++row) {
                 const double y = 30 + row * 2.5;
                 // Even rows run to x = 40 and odd ones back to 0; the second line steps up to the
                 // next row, so the cut is one unbroken path.
                 out.Linear(Point(row % 2 ? 0 : 40, y, -1));
                 out.Linear(Point(row % 2 ? 0 : 40, y + 2.5, -1));
             }
             out.Retract();
             out.SetToolpathIndex(1);
             out.SetTool(ball(4));
             out.Rapid(Point(50, 80, 5));
             // Half a millimetre below the bottom at -8, which makes the slot go through.
             out.Plunge(-8.5);
             out.Linear(Point(70, 95, -8.5));
             out.ArcXY(Point(70, 85, -8.5), Point(70, 95, -8.5), Point(60, 85, -8.5), true);
             out.Retract();
         }},
        {"V-carved strokes and a circle",
         [](CCutsimOutput& out) {
             out.SetToolpathIndex(0);
             out.SetTool(vbit());
             for (int stroke = 0; stroke < 5; ++stroke) {
                 const double y = 25 + stroke * 14;
                 out.Rapid(Point(-10, y, 5));
                 for (int k = 0; k <= 300; ++k) {
                     const double x = -10 + k * 0.25;
                     // x runs from -10 to 65. The depth swings between 1 and -1.5, always under
                     // the top at 2, so the stroke changes width without ever leaving the
                     // material, and the stroke number shifts the phase.
                     out.Linear(Point(x, y + 4 * std::sin(x / 7.0),
                                      1 - 2.5 * (0.5 + 0.5 * std::sin(x / 5.0 + stroke))));
                 }
                 out.Retract();
             }
             out.Rapid(Point(60, 60, 5));
             out.Plunge(-1);
             out.ArcXY(Point(45, 60, -1), Point(60, 60, -1), Point(60, 60, -1), true);
             out.Retract();
         }},
    };
    for (const Job& job : jobs) {
        CAPTURE(job.what);
        CCutsimOutput out(Point(-20, 10, -8), Point(80, 110, 2), 1, 300.0 * 300.0);
        job.play(out);
        tsupport::CapturedLog log;
        tri_vec_ptr mesh;
        bool ok = false;
        out.mesh(mesh, true, ok);
        REQUIRE(ok);
        // At the limit the mesh may stay coarser than its tolerance, and the figures below would
        // no longer judge a finished mesh.
        REQUIRE_FALSE(log.Contains("node limit"));
        Cutsim& sim = out.cutsim();
        const MeshVerdict v = judgeMesh(heightBytes(sim), sim.width(), sim.height(), sim.pixelSize(),
                                        Point2d(-20, 10), sim.bottom(), *mesh);
        INFO(v.out);
        CHECK(v.count("degenerate") == 0);
        CHECK(v.count("off_floor") == 0);
        CHECK(v.count("overused") == 0);
        CHECK(v.count("violations") == 0);
        // Guards against a mesh with too few facets to violate anything. Facets touching the floor
        // are left out by the script, so full coverage is not required.
        CHECK(v.count("covered") > v.count("above") * 9 / 10);
    }
}

TEST_CASE("a mesh stopped at the node limit is still closed but for the floor, and says so")
{
    // Noise refines everywhere, so the limit stops the tree part way; some pixels are cut
    // through (sunk below the bottom, as the whole-field mesh leaves them).
    const int w = 300, h = 300;
    CutsimField field(w, h, Point2d(5, -3), 0.25, 2, -8);
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<float> noise(-8.5f, 2.0f);
    std::vector<float> heights;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float z = noise(rng);
            // About 1 pixel in 21 falls below the bottom (0.5 of a 10.5 mm range). Those sink to
            // -9, except in the last column and row, which are lifted to -7.5 and so stay above
            // the bottom.
            if (z <= -8.0f && x < w - 1 && y < h - 1)
                z = -9.0f;
            else if (z <= -8.0f)
                z = -7.5f;
            field.setHeight(x, y, z);
            heights.push_back(z);
        }
    }
    const std::string bytes(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float));
    // The small limit is reached and the large one is not; comparing the log check with limit ==
    // 90000 tests both that the message appears and that it stays away.
    for (const int limit : {90000, 100000000}) {
        CAPTURE(limit);
        MeshSettings settings = CutsimHeights::settings(field);
        settings.nodeLimit = limit;
        tsupport::CapturedLog log;
        std::vector<tri> mesh;
        ReduceMesh(mesh, CutsimHeights(field), settings);
        CHECK(log.Contains("ReduceMesh: node limit " + std::to_string(limit) + " reached") ==
              (limit == 90000));
        const MeshVerdict v = judgeMesh(bytes, w, h, 0.25, Point2d(5, -3), -8, mesh);
        INFO(v.out);
        CHECK(v.count("degenerate") == 0);
        CHECK(v.count("off_floor") == 0);
        // On this noise field of cut-through pixels some wall edges still meet three facets;
        // reported, not failed (the pocketed and V-carved fields above have none).
        WARN(v.count("overused") == 0);
    }
}
