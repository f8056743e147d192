/*
 * Checks the parallel raster operation against surfaces whose right answer can be worked out
 * separately: a faceted hemisphere with a closed formula, and a height grid evaluated in Python. A
 * calculated move list is sorted into pass points and link points; passes must lie on the surface
 * within the tolerance, while links must only stay out of the material and inside the region.
 * Other cases cover cancelling between two rasters, leaving out the top or steep surfaces, JSON
 * limits, and the helpers that mark steep points and split lines into runs. The geometry cases
 * need Python with shapely and numpy for the outside checks.
 */
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "machining/cl_geometry.h"
#include "mops/heightmap_geometry.h"
#include "mops/vxOpParallelFinish.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDome = 20.0; // hemisphere radius
constexpr double kBall = 3.0;  // ball radius
constexpr double kTolerance = 0.02;

// A hemisphere of radius 20 about the origin on the plane z = 0 (-30 .. 30), as facets; counts its
// drops and kills the given node at the chosen one.
class DomeGeometry : public vx::cl_geometry
{
public:
    // Builds segments / 4 + 1 rings of vertices from the equator to the pole, so segments must be
    // at least 4. The vertices lie on the sphere and the facets dip below it: with 160 segments,
    // neighbours are 2.25 degrees apart and an edge sags by 20 * (1 - cos 1.125) = 0.004 mm, well
    // within kTolerance. With 96 segments it is about 0.011 mm.
    explicit DomeGeometry(int segments) : vx::cl_geometry(120, 120, -30, -30, 30, 30, 1e-6)
    {
        const int rings = segments / 4;
        std::vector<Point> v;
        for (int j = 0; j <= rings; ++j) {
            const double a = kPi / 2 * j / rings;
            for (int i = 0; i < segments; ++i) {
                const double b = 2 * kPi * i / segments;
                v.emplace_back(kDome * std::cos(a) * std::cos(b), kDome * std::cos(a) * std::sin(b),
                               kDome * std::sin(a));
            }
        }
        for (int j = 0; j < rings; ++j)
            for (int i = 0; i < segments; ++i) {
                // Ring j starts at index j * segments. The modulo joins the last vertex of a ring
                // to its first and so closes the seam.
                const int a = j * segments + i, b = j * segments + (i + 1) % segments,
                          c = (j + 1) * segments + (i + 1) % segments, d = (j + 1) * segments + i;
                AddTriangle(v[a], v[b], v[c], false);
                // In the last ring all vertices meet at the pole, so c and d coincide and the
                // second triangle would have no area; it is left out.
                if (j + 1 < rings)
                    AddTriangle(v[a], v[c], v[d], false);
            }
        AddTriangle(Point(-30, -30, 0), Point(30, -30, 0), Point(30, 30, 0), false);
        AddTriangle(Point(-30, -30, 0), Point(30, 30, 0), Point(-30, 30, 0), false);
        BuildBuckets(std::make_shared<vx::progress>());
    }

    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipFlagged) const override
    {
        // The count is compared for equality, so the node is killed once, just before the chosen
        // drop, and that drop is still carried out. With killAt at -1 the rising count never
        // matches.
        if (++drops == killAt && node)
            node->Kill();
        return vx::cl_geometry::Drop(p, cutter, skipFlagged);
    }

    // Mutable because Drop is const, and atomic so that the count stays right when drops run on
    // several threads. A test that uses the geometry again must set it back to 0 itself.
    mutable std::atomic<long> drops{0};
    long killAt = -1;
    std::shared_ptr<vx::progress> node;
};

// How far the ball with its tip at p stands off the analytic solid (the hemisphere and everything
// under its plane), along the surface normal: negative when it would cut into it.
double DomeClearance(const Point& p)
{
    // Works from the ball's centre, 3 above the tip. A tip at (0, 0, 20) puts the centre 23 from
    // the origin, 3 off the dome, so the clearance is 0. A tip at (25, 0, 0) is 3 above the plane
    // and about 5.2 off the dome; the smaller distance counts, and the result is again 0.
    const Point c(p.x, p.y, p.z + kBall);
    const double toPlane = c.z;
    const double toDome =
        c.z >= 0 ? std::max(0.0, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) - kDome) : toPlane;
    return std::min(toPlane, toDome) - kBall;
}

std::shared_ptr<CTool> Ball()
{
    return CTool::MakeBallMM(1, 2, 2 * kBall, 20, 2 * kBall, 50);
}

CPolylinef Rect(float x0, float y0, float x1, float y1)
{
    return CPolylinef({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
}

struct Cut
{
    std::vector<Point> pass; // points of the passes
    std::vector<Point> link; // interior points of the links
};

// Each linked pass is rapid, plunge, then pass, link, pass, ... and a retract.
Cut Read(const MoveList& moves)
{
    Cut cut;
    // Minus one means that no feed is expected. A plunge sets it to 0 and each feed move adds one,
    // so even numbers are passes and odd ones links: in plunge, A, B, C, retract, A and C are
    // passes and B is a link.
    int inGroup = -1;
    for (const auto& m : moves) {
        if (std::dynamic_pointer_cast<CPlungeMove>(m)) {
            inGroup = 0;
            continue;
        }
        if (std::dynamic_pointer_cast<CRetractMove>(m) || std::dynamic_pointer_cast<CXYRapidMove>(m)) {
            inGroup = -1;
            continue;
        }
        auto linear = std::dynamic_pointer_cast<CMultiLinearMove>(m);
        // Any other kind of move, or a feed without a plunge before it, fails the test here
        // instead of being sorted wrongly.
        REQUIRE((linear != nullptr));
        REQUIRE(inGroup >= 0);
        auto& into = inGroup % 2 == 0 ? cut.pass : cut.link;
        for (const Pointf& p : linear->Points())
            into.emplace_back(p);
        ++inGroup;
    }
    return cut;
}

std::string Coordinates(const std::vector<Point>& points)
{
    std::ostringstream out;
    // Nine significant digits are enough to carry a float through text without loss.
    out.precision(9);
    for (const Point& p : points)
        out << p.x << ' ' << p.y << ' ' << p.z << '\n';
    return out.str();
}

// Every point inside the region (shapely, 1 µm of slack on the boundary); prints the count outside.
int OutsideRegion(const std::vector<Point>& points, const MachineRegion::Polylines& region)
{
    // The script reads the number of outer rings and islands, then one line of x y pairs for each
    // ring, then one line for each point. The area is made from the first outer ring and all
    // islands, so a region passed in should have just one outer ring.
    std::ostringstream in;
    in.precision(9);
    auto ring = [&](const CPolylinef& p) {
        for (std::size_t i = 0; i < p.Size(); ++i)
            in << p[i].x << ' ' << p[i].y << ' ';
        in << '\n';
    };
    in << region.outer.size() << ' ' << region.islands.size() << '\n';
    for (const auto& o : region.outer)
        ring(o);
    for (const auto& h : region.islands)
        ring(h);
    in << Coordinates(points);
    const auto result = tsupport::RunPython(R"(
import sys
from shapely.geometry import Polygon, Point
lines = sys.stdin.read().split('\n')
no, nh = map(int, lines[0].split())
def ring(t):
    v = list(map(float, t.split()))
    return list(zip(v[0::2], v[1::2]))
outer = [ring(lines[1 + i]) for i in range(no)]
holes = [ring(lines[1 + no + i]) for i in range(nh)]
area = Polygon(outer[0], holes).buffer(1e-6)
bad = 0
for t in lines[1 + no + nh:]:
    if t.strip():
        x, y, z = map(float, t.split())
        if not area.contains(Point(x, y)):
            bad += 1
print(bad)
)",
                                            {}, in.str());
    INFO(result.err);
    // Checked before the output is parsed, because std::stoi throws on the empty output of a
    // script that failed.
    REQUIRE(result.exitCode == 0);
    return std::stoi(result.out);
}

vx::Bounds Box(double z0, double z1)
{
    return vx::Bounds(Point(-30, -30, z0), Point(30, 30, z1));
}

std::shared_ptr<vxOpParallelFinish> Finish(int direction)
{
    auto op = std::make_shared<vxOpParallelFinish>();
    op->SetTool(Ball());
    op->SetTolerance(Dimension::FromMM(kTolerance));
    op->SetStepover(Dimension::FromMM(1.0));
    op->SetDirection(direction);
    return op;
}

} // namespace

TEST_CASE("Parallel finish on a hemisphere: cut points on the analytic surface, links inside the region, "
          "directions 0, 1 and 2" *
          doctest::test_suite("slow"))
{
    auto dome = std::make_shared<DomeGeometry>(160);
    // The region stays 5 inside the edge of the plane, more than the ball's radius of 3, so the
    // ball always has surface below it. The island lies on the flank of the dome, since its far
    // corner (12, 12) is 17 from the axis, so links near it have to follow a curved surface.
    const MachineRegion::Polylines region({Rect(-25, -25, 25, 25)}, {Rect(6, 6, 12, 12)});
    std::size_t counts[3] = {0, 0, 0};
    for (int direction : {0, 1, 2}) {
        CAPTURE(direction);
        auto op = Finish(direction);
        REQUIRE(op->Calculate(dome, nullptr, Box(0, 20), region, Point(0, 0, 0), nullptr));
        CHECK_FALSE(op->NeedsCalculation());
        const Cut cut = Read(op->GetMoves());
        REQUIRE(cut.pass.size() > 500);
        counts[direction] = op->GetMoves().size();
        double worst = 0.0;
        for (const Point& p : cut.pass) {
            const double e = DomeClearance(p);
            worst = std::max(worst, std::fabs(e));
            // Pass points are held to the surface from both sides: too low would gouge and too
            // high would leave material.
            CHECK(std::fabs(e) <= kTolerance);
        }
        MESSAGE(fmt::format("direction {}: {} pass points, {} link points, worst {:.5f} mm", direction,
                            cut.pass.size(), cut.link.size(), worst));
        // Links may run above the surface, so only cutting in is an error.
        for (const Point& p : cut.link)
            CHECK(DomeClearance(p) >= -kTolerance);
        CHECK(OutsideRegion(cut.link, region) == 0);
        CHECK(OutsideRegion(cut.pass, region) == 0);
    }
    // Direction 2 makes both rasters, so it must give more moves than the X raster alone.
    CHECK(counts[2] > counts[0]);
}

TEST_CASE("Parallel finish: cancelled after the X raster, false with the X moves kept and still marked" *
          doctest::test_suite("slow"))
{
    const MachineRegion::Polylines region({Rect(-25, -25, 25, 25)});
    auto dome = std::make_shared<DomeGeometry>(96);
    auto alongX = Finish(0);
    REQUIRE(alongX->Calculate(dome, nullptr, Box(0, 20), region, Point(0, 0, 0), nullptr));
    // The number of drops an X raster needs. The dome is new at this point, so the count holds
    // nothing else.
    const long xDrops = dome->drops;
    const std::size_t xMoves = alongX->GetMoves().size();

    auto both = Finish(2);
    auto progress = std::make_shared<vx::progress>();
    dome->drops = 0;
    // The first drop after the X raster is complete. One drop earlier the kill would fall within
    // the X raster, and its moves could not be expected to be whole.
    dome->killAt = xDrops + 1;
    // Must be the same node that is passed to Calculate, or the kill would not be noticed there.
    dome->node = progress;
    CHECK_FALSE(both->Calculate(dome, nullptr, Box(0, 20), region, Point(0, 0, 0), progress));
    CHECK(both->NeedsCalculation());
    REQUIRE(both->GetMoves().size() == xMoves);
    // The move lists hold pointers, so the moves are compared by what they write.
    RecordingOutput a, b;
    for (const auto& m : alongX->GetMoves())
        m->Output(a);
    for (const auto& m : both->GetMoves())
        m->Output(b);
    CHECK(a.calls == b.calls);
}

TEST_CASE("Parallel finish: the top of the box left out, and surfaces steeper than the limit" *
          doctest::test_suite("slow"))
{
    const MachineRegion::Polylines region({Rect(-25, -25, 25, 25)});
    auto dome = std::make_shared<DomeGeometry>(96);
    auto op = Finish(0);
    op->SetDontMachineTop(true);
    // The box ends at 10 while the dome rises to 20, so lines over the middle reach the box's top
    // and those points have to be left out.
    REQUIRE(op->Calculate(dome, nullptr, Box(0, 10), region, Point(0, 0, 0), nullptr));
    Cut cut = Read(op->GetMoves());
    REQUIRE_FALSE(cut.pass.empty());
    for (const Point& p : cut.pass)
        CHECK(p.z < 10 - 1e-6);

    // 30 degrees: what stays lies on the plane or where the contact normal is within the limit
    // (with the facets' own slant as slack).
    op = Finish(0);
    op->SetLimitSurfaceAngle(true);
    op->SetMaxAngle(30);
    REQUIRE(op->Calculate(dome, nullptr, Box(0, 20), region, Point(0, 0, 0), nullptr));
    cut = Read(op->GetMoves());
    REQUIRE_FALSE(cut.pass.empty());
    // Where the ball rests on the dome, its centre is 23 from the origin, so the sine of the
    // contact angle is d / 23. A limit of 30 degrees ends at d = 11.5.
    const double reach = kDome + kBall;
    bool top = false, plane = false;
    for (const Point& p : cut.pass) {
        const double d = std::hypot(p.x, p.y);
        if (p.z < 1e-3) {
            plane = true;
            // A ball that touches plane and dome at once stands at sqrt(23 * 23 - 3 * 3) = 22.8
            // from the axis, so a point on the plane cannot be nearer than the dome's radius.
            CHECK(d > kDome);
            continue;
        }
        top = top || d < 5;
        // The rings are 3.75 degrees apart at 96 segments, so a facet's normal can be nearly 1.9
        // degrees off the sphere's. The check therefore allows 32 degrees, or d up to about 12.2.
        CHECK(d / reach <= std::sin(32 * kPi / 180));
    }
    // Both flat areas must still be cut; without these checks a limit that removed too much would
    // pass unnoticed.
    CHECK(top);
    CHECK(plane);

    // Beyond the surface (x > 30 + the ball's radius) the drops find nothing: cut at the box's
    // floor without the angle limit, left out with it.
    const MachineRegion::Polylines beyond({Rect(20, -5, 40, 5)});
    for (bool limit : {false, true}) {
        CAPTURE(limit);
        op = Finish(0);
        op->SetLimitSurfaceAngle(limit);
        op->SetMaxAngle(80);
        // The box's floor at -2 is below the plane at 0, so a point cut at the floor cannot be
        // mistaken for one resting on the plane.
        REQUIRE(op->Calculate(dome, nullptr, Box(-2, 20), beyond, Point(0, 0, 0), nullptr));
        cut = Read(op->GetMoves());
        REQUIRE_FALSE(cut.pass.empty());
        int outside = 0;
        for (const Point& p : cut.pass)
            if (p.x > 33.01) {
                ++outside;
                CHECK(p.z == doctest::Approx(-2));
            }
        CHECK((outside > 0) == !limit);
    }
}

TEST_CASE("Parallel finish on a relief grid: cut points on the ball's dilation of the heights" *
          doctest::test_suite("slow"))
{
    constexpr long n = 300;
    constexpr double cell = 0.1;
    heightmap_geometry grid(n, n, Point(0, 0, 0), cell, cell);
    for (long r = 0; r < n; ++r)
        for (long c = 0; c < n; ++c)
            grid.SetHeight(c, r, float(2.0 + 1.5 * std::sin(c * cell / 3.0) * std::cos(r * cell / 4.0)));
    grid.SetSmallestCutterRadius(kBall);
    // The expected surface below is computed from the grid's nodes alone, so the comparison holds
    // only if the geometry also uses just the vertices.
    REQUIRE(grid.UsesVerticesOnly());
    auto cl = grid.BuildCLGeometry(std::make_shared<vx::progress>(), 2 * kBall, 0.1, 1e-6);
    REQUIRE((cl != nullptr));
    const MachineRegion::Polylines region({Rect(1, 1, 28.9f, 28.9f)});
    // Written row by row, so the script's n by n array is indexed as [row, column]. The heights,
    // the pass points and the link points go to the script as three blocks separated by '|'.
    std::ostringstream heights;
    for (long r = 0; r < n; ++r)
        for (long c = 0; c < n; ++c)
            heights << grid.GetHeight(c, r) << (c + 1 == n ? '\n' : ' ');
    for (int direction : {0, 1, 2}) {
        CAPTURE(direction);
        auto op = Finish(direction);
        op->SetStepover(Dimension::FromMM(0.8));
        REQUIRE(op->Calculate(cl, nullptr, vx::Bounds(Point(0, 0, -1), Point(29.9, 29.9, 5)), region,
                              Point(0, 0, 0), nullptr));
        const Cut cut = Read(op->GetMoves());
        // For each node within the ball's radius, the script takes height - r + sqrt(r * r - d *
        // d) and keeps the largest. A node right under the tip counts with its full height; one
        // 1.8 away counts 3 - 2.4 = 0.6 lower. The script passes through fmt::format, so a literal
        // brace in it would have to be doubled.
        REQUIRE(cut.pass.size() > 300);
        // Each point against the dilation of the nodes by the ball, evaluated where it stands.
        const auto result = tsupport::RunPython(
            fmt::format(R"(
import sys, numpy as np
n, cell, r, tol = {}, {}, {}, {}
data = sys.stdin.read().split('|')
h = np.array(data[0].split(), dtype=float).reshape(n, n)
def dilation(x, y):
    c0, c1 = int(max(0, np.floor((x - r) / cell))), int(min(n - 1, np.ceil((x + r) / cell)))
    r0, r1 = int(max(0, np.floor((y - r) / cell))), int(min(n - 1, np.ceil((y + r) / cell)))
    cs, rs = np.meshgrid(np.arange(c0, c1 + 1), np.arange(r0, r1 + 1))
    d2 = (cs * cell - x) ** 2 + (rs * cell - y) ** 2
    inside = d2 <= r * r
    return np.max(h[rs, cs][inside] - r + np.sqrt(r * r - d2[inside]))
worst, below, above = 0.0, 0, 0
for kind, block in (('pass', data[1]), ('link', data[2])):
    for t in block.strip().split('\n'):
        if not t:
            continue
        x, y, z = map(float, t.split())
        e = z - dilation(x, y)
        if e < -tol:
            below += 1
        if kind == 'pass':
            worst = max(worst, abs(e))
            if e > tol:
                above += 1
print(below, above, worst)
)",
                        n, cell, kBall, kTolerance),
            {}, heights.str() + "|" + Coordinates(cut.pass) + "|" + Coordinates(cut.link));
        INFO(result.err);
        REQUIRE(result.exitCode == 0);
        std::istringstream out(result.out);
        // Start values that would fail the checks, so that unread results cannot look like a pass.
        int below = -1, above = -1;
        double worst = 1.0;
        REQUIRE(static_cast<bool>(out >> below >> above >> worst));
        MESSAGE(
            fmt::format("direction {}: {} pass points, worst {:.5f} mm", direction, cut.pass.size(), worst));
        // Counts passes and links that go too deep, while above counts passes only.
        CHECK(below == 0);
        CHECK(above == 0);
        CHECK(OutsideRegion(cut.link, region) == 0);
    }
}

TEST_CASE("Parallel finish: JSON keys, order and the values read back")
{
    vxOpParallelFinish op;
    op.SetDirection(7);
    op.SetMaxAngle(33);
    const vx::json_value v = op.WriteJson();
    std::string text;
    REQUIRE(v.Write(text));
    const std::vector<std::string> keys = {
        "type",     "tolerance",   "stepover",       "feedrate",          "plungerate",
        "maxAngle", "enabled",     "dontMachineTop", "limitSurfaceAngle", "rpm",
        "uuid",     "description", "tool",           "direction"};
    for (const std::string& k : keys)
        CHECK_MESSAGE(v.HasMember(k), k);
    int direction = -1;
    REQUIRE(v.Get("direction").GetInt(direction, true));
    CHECK(direction == 0); // a stored 7 writes as 0
    CHECK(text.find("\"Parallel Finish\"") != std::string::npos);

    struct Case
    {
        const char* json;
        int direction;
        double maxAngle;
        double toleranceMM;
    };
    // Angles above 90 become 90, and negative ones become -1, which means no limit; the composite
    // operation, by contrast, turns -5 into 0. A tolerance under 0.001 mm is raised to that value,
    // and missing keys keep their defaults. A direction given as a string is read as a number.
    const std::vector<Case> cases = {
        {R"({"direction": 7, "maxAngle": 120})", 0, 90.0, 0.0254},
        {R"({"direction": 2, "maxAngle": -5})", 2, -1.0, 0.0254},
        {R"({"direction": 1, "maxAngle": -1})", 1, -1.0, 0.0254},
        {R"({"direction": "2", "maxAngle": 90})", 2, 90.0, 0.0254},
        {R"({"maxAngle": 0, "tolerance": 0})", 0, 0.0, 0.001},
        {R"({"maxAngle": 45.5, "tolerance": 0.0009})", 0, 45.5, 0.001},
        {R"({"tolerance": 0.001})", 0, -1.0, 0.001},
    };
    for (const Case& c : cases) {
        CAPTURE(c.json);
        vx::json_value in;
        REQUIRE(in.Parse(c.json));
        auto read = std::make_shared<vxOpParallelFinish>();
        REQUIRE(read->ReadJson(in));
        CHECK(read->GetDirection() == c.direction);
        CHECK(read->GetMaxAngle() == c.maxAngle);
        CHECK(read->GetTolerance().GetMM() == doctest::Approx(c.toleranceMM));
    }

    // A whole round trip through the registry.
    vxOpParallelFinish full;
    full.SetStepover(Dimension::FromMM(0.7));
    full.SetDirection(1);
    full.SetLimitSurfaceAngle(true);
    full.SetDontMachineTop(true);
    full.SetDescription(L"Dome");
    auto again = CMachineOp::CreateFromJson(full.WriteJson());
    REQUIRE((again != nullptr));
    std::string a, b;
    REQUIRE(full.WriteJson().Write(a));
    REQUIRE(again->WriteJson().Write(b));
    // Comparing the whole text covers each key that is written, including the description, the
    // tool and the id.
    CHECK(a == b);
    CHECK(again->GetId() == full.GetId());
}

TEST_CASE("Parallel finish: runs, steep marks and the operation's slots")
{
    // Marked points are given as 'x'; the run lengths are in units of s = 1 along X.
    struct Case
    {
        const char* name;
        std::vector<std::string> lines; // one list per string: '.' unmarked, 'x' marked, at x = 0, 1, ...
        std::vector<std::size_t> runs;  // points per kept run
    };
    // A run is kept only if it is longer than 2 s. Three points span exactly 2 and are dropped;
    // four span 3 and stay. In "....x....", the gap from x = 3 to x = 5 is 2, too wide to be
    // joined.
    const std::vector<Case> cases = {
        {"a run of two points", {".."}, {}},
        {"three points, length 2 s: not longer than 2 s", {"..."}, {}},
        {"four points", {"...."}, {4}},
        {"split by a mark", {"....x...."}, {4, 4}},
        {"runs of other lines stay apart", {"....", "...."}, {4, 4}},
        {"short runs between marks dropped", {"x..x....xx.x"}, {4}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // All points are stored before the first pointer is taken, because a growing vector would
        // move them and leave the lists pointing at freed memory.
        std::vector<vx::cl_point> store;
        std::vector<std::unique_ptr<vx::cl_point_list>> lists;
        for (const std::string& line : c.lines)
            for (std::size_t i = 0; i < line.size(); ++i)
                store.emplace_back(Point(double(i), double(lists.size() + store.size()), 0));
        std::size_t k = 0;
        for (const std::string& line : c.lines) {
            lists.push_back(std::make_unique<vx::cl_point_list>());
            for (char ch : line) {
                // Replaces the y given above, so that the first line lies at 10 and the second at
                // 20. The index k runs on across the lines, in the order in which the points were
                // stored.
                store[k].pos.y = float(lists.size() * 10);
                store[k].extra = ch == 'x' ? 1 : 0;
                lists.back()->push_back(&store[k++]);
            }
        }
        std::vector<std::vector<vx::cl_point*>> runs;
        // Called once per line, each call adding to the same result, so a new line must not be
        // joined to the last run of the one before.
        for (const auto& l : lists)
            vxOpParallelFinish::SplitIntoRuns(runs, *l, 1.0);
        std::vector<std::size_t> sizes;
        for (const auto& r : runs)
            sizes.push_back(r.size());
        CHECK(sizes == c.runs);
    }

    // Two runs of 6 points 0.4 apart (2.0 long) around one marked point: the gap of 0.8 joins
    // them when shorter than s.
    std::vector<vx::cl_point> pts;
    for (int i = 0; i < 13; ++i)
        pts.emplace_back(Point(i * 0.4, 0, 0));
    pts[6].extra = 1;
    vx::cl_point_list list;
    for (auto& p : pts)
        list.push_back(&p);
    std::vector<std::vector<vx::cl_point*>> runs;
    // With s = 0.9 the gap from 2.0 to 2.8 is short enough to join. The marked point itself stays
    // out, which leaves 12 points and not 13.
    vxOpParallelFinish::SplitIntoRuns(runs, list, 0.9);
    REQUIRE(runs.size() == 1);
    CHECK(runs[0].size() == 12);
    runs.clear();
    // With s = 0.75 the gap of 0.8 is too wide, and each run, 2.0 long, still exceeds the minimum
    // of 1.5.
    vxOpParallelFinish::SplitIntoRuns(runs, list, 0.75);
    REQUIRE(runs.size() == 2);
    CHECK(runs[1].size() == 6);

    // Steepness: no limit at -1 or 90 whatever the switch says; at 30 degrees a steep contact,
    // a point without contact and a steep climb are marked.
    auto steep = [](double maxAngle, bool on) {
        // Four points that each test one rule: flat, steep contact, no contact, steep climb. The
        // value is the vertical part of the contact normal times 100000, so 50000 is a cosine of
        // 0.5, or 60 degrees.
        std::vector<vx::cl_point> p(4);
        for (int i = 0; i < 4; ++i) {
            p[i].pos = Pointf(float(i), 0, 0);
            p[i].value = 100000;
            p[i].sample = 0;
            p[i].undropped = 0;
        }
        p[1].value = 50000; // a contact normal 60 degrees off vertical
        p[2].sample = 1;    // no contact
        p[3].pos.z = 5;     // a climb of 79 degrees
        vx::cl_point_list l;
        for (auto& q : p)
            l.push_back(&q);
        vxOpParallelFinish op;
        op.SetLimitSurfaceAngle(on);
        op.SetMaxAngle(maxAngle);
        op.MarkSteepPoints(l);
        std::string marks;
        for (auto& q : p)
            marks += q.extra ? 'x' : '.';
        return marks;
    };
    CHECK(steep(-1, true) == "....");
    CHECK(steep(90, true) == "....");
    CHECK(steep(30, false) == "....");
    CHECK(steep(30, true) == ".xxx");
    // At 89 degrees neither the 60 degree contact nor the 79 degree climb exceeds the limit, but a
    // point without contact is still marked. At 70 degrees the climb is marked as well.
    CHECK(steep(89, true) == "..x.");
    CHECK(steep(70, true) == "..xx");

    vxOpParallelFinish op;
    CHECK(op.NeedsCalculation());
    CHECK(std::string(op.GetTypeKey()) == "parallelfinish");
    CHECK(std::string(op.GetDefaultsKey()) == "parallelFinishDefaults");
    CHECK(op.GetDefaultDescription() == L"Parallel Finish");
    CHECK(op.UsesRegion());
    CHECK(op.IsFinishing());
    CHECK(op.GetMaxAngle() == -1.0);
    CHECK(op.GetTool()->GetToolNumber() == 102);
    op.ClearNeedsCalculation();
    // Feedrate and spindle speed do not change the path, so setting them must not ask for a new
    // calculation.
    op.SetFeedrate(Dimension::FromMM(500));
    op.SetSpindleSpeed(9000);
    CHECK_FALSE(op.NeedsCalculation());
    // A null tool does not leave the operation without one, yet the call still marks it for
    // calculation.
    op.SetTool(nullptr);
    CHECK(op.GetTool() != nullptr);
    CHECK(op.NeedsCalculation());
    op.SetTolerance(Dimension::FromMM(0.0001));
    CHECK(op.GetTolerance().GetMM() == doctest::Approx(0.001));

    // Without a tool nothing is cut, and the calculation still succeeds.
    auto empty = CMachineOp::Create("parallelfinish");
    REQUIRE((empty != nullptr));
    RecordingOutput out;
    // Nothing has been calculated, so there are no moves; the output still succeeds and holds only
    // the heading.
    CHECK(empty->Output(out, nullptr));
    CHECK(out.calls == std::vector<std::string>{"Comment Parallel Finish"});
    auto clone = op.Clone();
    CHECK(clone->GetId() == op.GetId());
}
