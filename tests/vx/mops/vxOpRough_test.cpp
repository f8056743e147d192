/*
 * Tests the roughing operation, which clears a height relief level by level with a ball cutter. A
 * relief is kept both as a grid of heights and as triangles made from it: the operation works on
 * the triangles, while Judge recomputes the allowed tip heights from the grid in Python. Parse
 * turns the flat move list into levels and paths, failing when the moves are out of order, and the
 * checks and Judge work on that result. Further cases cover settings, JSON, cancelling, the choice
 * of entry and the written program.
 */
#include "base/Exception.h"
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "mops/vxOpRough.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Height grids over -30 .. 30 at 0.5 mm.
constexpr long kNodes = 121;
constexpr double kCell = 0.5;
constexpr double kOrigin = -30.0;

// The grid as two facets per square; once the levels of a calculation have begun (the roughing
// node has level children) it counts its drops and kills the tree at the chosen one.
class GridGeometry : public vx::cl_geometry
{
public:
    // Expects 121 * 121 heights, stored row by row with x running fastest. Index 121 is therefore
    // column 0 of row 1, the node at (-30, -29.5).
    explicit GridGeometry(const std::vector<double>& z)
        : vx::cl_geometry(120, 120, kOrigin, kOrigin, -kOrigin, -kOrigin, 1e-6)
    {
        auto at = [&](long c, long r) {
            return Point(kOrigin + double(c) * kCell, kOrigin + double(r) * kCell,
                         z[std::size_t(r * kNodes + c)]);
        };
        for (long r = 0; r + 1 < kNodes; ++r)
            for (long c = 0; c + 1 < kNodes; ++c) {
                // Both facets share the diagonal from (c, r) to (c + 1, r + 1), so the square has
                // no gap, and both list their corners counter-clockwise as seen from above.
                AddTriangle(at(c, r), at(c + 1, r), at(c + 1, r + 1), false);
                AddTriangle(at(c, r), at(c + 1, r + 1), at(c, r + 1), false);
            }
        BuildBuckets(std::make_shared<vx::progress>());
    }

    // Behaves as the base class and adds a way to cancel at an exact, repeatable drop. The drop
    // that kills the tree is still carried out, so it is the calculation itself that has to notice
    // the cancel and stop.
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipFlagged) const override
    {
        // Without a root nothing is counted. The second child is the roughing node, and drops made
        // before it has children are left out, so levelDrops starts with the first level and not
        // with the net. The increment comes last in the condition so that it happens for level
        // drops alone.
        if (root && root->GetChildCount() == 2 && root->GetChild(int64_t(1))->GetChildCount() > 0 &&
            ++levelDrops == killAt)
            root->Kill();
        return vx::cl_geometry::Drop(p, cutter, skipFlagged);
    }

    // Has to be the same object that is passed to Calculate, since Drop looks at the children
    // which the calculation adds to it.
    std::shared_ptr<vx::progress> root;
    // Mutable because Drop is const. The atomic increment gives each counted drop its own number,
    // so even with several threads just one call can match killAt.
    mutable std::atomic<long> levelDrops{0};
    // The counter starts at 0 and goes up, so -1 is not reached and the calculation runs to its
    // end.
    long killAt = -1;
};

struct Relief
{
    std::vector<double> heights; // row by row
    std::shared_ptr<GridGeometry> geometry;
};

// Samples the surface at the grid nodes. The heights are rounded to float before they are stored,
// and both the geometry and the judge start from that same list, so they measure the same surface.
Relief MakeRelief(const std::function<double(double, double)>& z)
{
    Relief relief;
    for (long r = 0; r < kNodes; ++r)
        for (long c = 0; c < kNodes; ++c)
            relief.heights.push_back(
                double(float(z(kOrigin + double(c) * kCell, kOrigin + double(r) * kCell))));
    relief.geometry = std::make_shared<GridGeometry>(relief.heights);
    return relief;
}

// A frustum boss (top 6 at radius 5, 45 degree flanks) on the floor of a pocket whose walls rise
// at 2:1 from 20 mm out to a rim at 10.
double BossInPocket(double x, double y)
{
    // Uses the larger of |x| and |y|, which makes the pocket square. At 22 the wall stands at (22
    // - 20) * 2 = 4; from 25 outwards it stays at 10.
    const double wall = std::clamp((std::max(std::fabs(x), std::fabs(y)) - 20.0) * 2.0, 0.0, 10.0);
    // Round, unlike the pocket: 6 up to radius 5, 3 at radius 8, and level with the floor from
    // radius 11.
    const double boss = std::clamp(11.0 - std::hypot(x, y), 0.0, 6.0);
    return std::max(wall, boss);
}

// A half ball of radius 20 on a floor at 0. The inner maximum keeps the square root away from
// negative values outside that radius.
double Hemisphere(double x, double y)
{
    return std::sqrt(std::max(0.0, 400.0 - x * x - y * y));
}

CPolylinef Rect(float x0, float y0, float x1, float y1)
{
    return CPolylinef({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
}

std::shared_ptr<CTool> Ball()
{
    return CTool::MakeBallMM(1, 2, 6.0, 20.0, 6.0, 18000);
}

// Sets the values the tests vary and fixed feed rates. Conformal is switched off because most
// checks expect cuts at exactly the height of their level; a test that wants it turns it on
// afterwards.
std::shared_ptr<vxOpRough> Rough(double tolerance, double stepdown, double stepover, double stock)
{
    auto op = std::make_shared<vxOpRough>();
    op->SetTool(Ball());
    op->SetTolerance(Dimension::FromMM(tolerance));
    op->SetStepdown(Dimension::FromMM(stepdown));
    op->SetStepover(Dimension::FromMM(stepover));
    op->SetStockToLeave(Dimension::FromMM(stock));
    op->SetFeedrate(Dimension::FromMM(800));
    op->SetPlungeRate(Dimension::FromMM(200));
    op->SetConformal(false);
    return op;
}

// One path of the toolpath as the moves give it.
struct Path
{
    // Taken from the latest level comment before the path, since the moves of a path do not carry
    // a level of their own.
    double level = 0.0;
    Point rapid;
    // Height at which the plunge or the entry begins, from the single point of the move that
    // follows the rapid.
    double approach = 0.0;
    bool plunged = false;
    // Stays empty when the path plunges.
    std::vector<Point> entry;
    std::vector<Point> cut;
};

struct Toolpath
{
    std::vector<double> levels; // of the comments, in order
    std::vector<Path> paths;
};

// Checks the order of every path: rapid, approach, plunge or (feed, entry, feed), cut, retract.
Toolpath Parse(const MoveList& moves)
{
    Toolpath out;
    std::size_t i = 0;
    // Takes the next move and advances. The bounds check ends the test when the list stops in the
    // middle of a path, instead of reading past its end.
    auto next = [&]() -> const std::shared_ptr<CMove>& {
        REQUIRE(i < moves.size());
        return moves[i++];
    };
    while (i < moves.size()) {
        if (auto comment = std::dynamic_pointer_cast<CCommentMove>(moves[i])) {
            const std::string prefix = "Roughing Level Depth: ";
            // The text after the prefix is the level itself, so "Roughing Level Depth: 7.550"
            // yields 7.55. A comment with other text fails here.
            REQUIRE(comment->Text().rfind(prefix, 0) == 0);
            out.levels.push_back(std::stod(comment->Text().substr(prefix.size())));
            ++i;
            continue;
        }
        // A path has to follow some level comment; otherwise levels.back() below would be called
        // on an empty list.
        REQUIRE_FALSE(out.levels.empty());
        Path path;
        path.level = out.levels.back();
        auto rapid = std::dynamic_pointer_cast<CXYRapidMove>(next());
        REQUIRE(rapid);
        path.rapid = Point(rapid->Target());
        auto approach = std::dynamic_pointer_cast<CMultiLinearMove>(next());
        REQUIRE(approach);
        // The approach is one straight move down at the position of the rapid, which is why it has
        // a single point with the same x and y.
        REQUIRE(approach->Points().size() == 1);
        CHECK(approach->Points()[0].x == rapid->Target().x);
        CHECK(approach->Points()[0].y == rapid->Target().y);
        path.approach = double(approach->Points()[0].z);
        const auto& m = next();
        // The type of this move tells the two forms apart. A plunge goes straight on to the cut,
        // while a helix or ramp is enclosed by two feed rate moves, and both must be there.
        if (auto plunge = std::dynamic_pointer_cast<CPlungeMove>(m)) {
            path.plunged = true;
        } else {
            REQUIRE(std::dynamic_pointer_cast<CSetFeedrate>(m));
            auto entry = std::dynamic_pointer_cast<CMultiLinearMove>(next());
            REQUIRE(entry);
            for (const Pointf& p : entry->Points())
                path.entry.emplace_back(p);
            REQUIRE(std::dynamic_pointer_cast<CSetFeedrate>(next()));
        }
        auto cut = std::dynamic_pointer_cast<CMultiLinearMove>(next());
        REQUIRE(cut);
        for (const Pointf& p : cut->Points())
            path.cut.emplace_back(p);
        REQUIRE(std::dynamic_pointer_cast<CRetractMove>(next()));
        out.paths.push_back(std::move(path));
    }
    return out;
}

vx::Bounds Box(double z0, double z1, double half = 30.0)
{
    return vx::Bounds(Point(-half, -half, z0), Point(half, half, z1));
}

// Nine significant digits are enough to give back a float exactly, and the heights were rounded to
// float, so the Python side receives the same values.
std::string Join(const std::vector<double>& v)
{
    std::string out;
    for (double d : v)
        out += fmt::format("{:.9g} ", d);
    return out;
}

// Judges a toolpath on a relief with scipy and shapely. Prints the deepest point below the tip
// reference (grey dilation of the grid by the enlarged ball), the count of clearly allowed nodes
// farther than `reach` from every cut of their level (non-conformal only), and the count of cut
// and entry points outside the region.
struct Verdict
{
    double worst = 0.0;
    // Starts at -1 so that a script which prints nothing leaves a value that fails the comparisons
    // with 0.
    int uncovered = -1;
    int outside = -1;
};

// Sends the heights and the paths through standard input, separated by '|', with one line per
// path: the level, then x, y and z of its points. The reach depends on the pattern being cut, and
// regionHalf is half the side of a square region centred on the origin, the shape the script
// assumes.
Verdict Judge(const Relief& relief, const Toolpath& toolpath, double ball, double stock, double spacing,
              double reach, double regionHalf, bool conformal)
{
    std::ostringstream paths;
    paths.precision(9);
    for (const Path& p : toolpath.paths) {
        paths << p.level;
        // Entry and cut go out as one line of points, so the stretch from the end of the entry to
        // the start of the cut is sampled as well.
        for (const auto* list : {&p.entry, &p.cut})
            for (const Point& q : *list)
                paths << ' ' << q.x << ' ' << q.y << ' ' << q.z;
        paths << '\n';
    }
    // The ball is enlarged by the stock, and the tip may go as low as Z + s - (Re - sqrt(Re^2 -
    // d^2)) over the grid nodes within Re. On a floor at 0 with stock 0.5 that is 0.5. Paths are
    // sampled at most 0.05 apart in the plane, and the smallest height above this limit is
    // printed. For coverage, nodes within one net spacing of the region's edge or of a spot too
    // high for the level are left out, because the net cannot resolve the boundary more finely.
    const std::string script = R"PY(
import sys, math
import numpy as np
from scipy import ndimage
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import unary_union
from shapely import vectorized
n, cell, x0, R, s, spacing, reach, half, conformal = [float(a) for a in sys.argv[1:10]]
n = int(n)
data = sys.stdin.read().split('|')
Z = np.array(data[0].split(), float).reshape(n, n)
g = x0 + cell * np.arange(n)
X, Y = np.meshgrid(g, g)
Re = R + s
k = int(math.ceil(Re / cell))
o = np.arange(-k, k + 1) * cell
rr = np.hypot(o[None, :], o[:, None])
foot = rr <= Re + 1e-9
prof = Re - np.sqrt(np.maximum(Re * Re - rr * rr, 0))
ref = ndimage.grey_dilation(Z, footprint=foot, structure=np.where(foot, s - prof, 0), mode='nearest')
def ref_at(px, py, pz):
    # the enlarged ball over every grid vertex within reach of the point
    best = np.full(len(px), -1e9)
    i0 = np.floor((px - x0) / cell).astype(int)
    j0 = np.floor((py - x0) / cell).astype(int)
    for di in range(-k, k + 2):
        for dj in range(-k, k + 2):
            i = np.clip(i0 + di, 0, n - 1)
            j = np.clip(j0 + dj, 0, n - 1)
            d2 = (x0 + cell * i - px) ** 2 + (x0 + cell * j - py) ** 2
            h = Z[j, i] + s - (Re - np.sqrt(np.maximum(Re * Re - d2, 0)))
            best = np.where(d2 <= Re * Re, np.maximum(best, h), best)
    return best
levels = {}
px, py, pz = [], [], []
for line in data[1].strip().split('\n'):
    v = [float(t) for t in line.split()]
    z, pts = v[0], list(zip(v[1::3], v[2::3], v[3::3]))
    for (ax, ay, az), (bx, by, bz) in zip(pts, pts[1:]):
        m = max(1, int(math.ceil(math.hypot(bx - ax, by - ay) / 0.05)))
        for t in range(m + 1):
            px.append(ax + (bx - ax) * t / m); py.append(ay + (by - ay) * t / m); pz.append(az + (bz - az) * t / m)
    if len(pts) == 1:
        px.append(pts[0][0]); py.append(pts[0][1]); pz.append(pts[0][2])
    if len(pts) >= 2:
        levels.setdefault(round(z, 3), []).append(LineString([(a, b) for a, b, c in pts]))
px, py, pz = np.array(px), np.array(py), np.array(pz)
worst = (pz - ref_at(px, py, pz)).min()
region = Polygon([(-half, -half), (half, -half), (half, half), (-half, half)]).buffer(1e-6)
outside = int((~vectorized.contains(region, px, py)).sum())
uncovered = 0
if conformal < 0.5:
    # nodes whose whole disc of one net spacing is allowed, inside the region by a spacing
    m = int(math.ceil(spacing / cell))
    q = np.arange(-m, m + 1) * cell
    disc = np.hypot(q[None, :], q[:, None]) <= spacing + 1e-9
    clear = ndimage.grey_dilation(ref, footprint=disc, mode='nearest')
    inside = (np.abs(X) < half - spacing) & (np.abs(Y) < half - spacing)
    for z, lines in levels.items():
        cover = unary_union(lines).buffer(reach)
        want = inside & (clear < z)
        uncovered += int((want & ~vectorized.contains(cover, X, Y)).sum())
print(worst, uncovered, outside)
)PY";
    // The order of the arguments has to match the list of names the script unpacks from sys.argv:
    // nodes, cell, origin, ball radius, stock, spacing, reach, half width, conformal.
    const auto run =
        tsupport::RunPython(script,
                            {std::to_string(kNodes), std::to_string(kCell), std::to_string(kOrigin),
                             std::to_string(ball), std::to_string(stock), std::to_string(spacing),
                             std::to_string(reach), std::to_string(regionHalf), conformal ? "1" : "0"},
                            Join(relief.heights) + "|" + paths.str());
    INFO(run.err);
    REQUIRE(run.exitCode == 0);
    MESSAGE(run.out);
    Verdict v;
    std::istringstream in(run.out);
    in >> v.worst >> v.uncovered >> v.outside;
    return v;
}

} // namespace

// The lowest level is the higher of part bottom and box floor, plus the tolerance of 0.05. The
// depth above it is split into equal steps no larger than the step-down. For "part below the box"
// the lowest level is 4.05 and the depth 5.95, which takes two steps of 2.975 and gives 7.025 and
// 4.05. For "just over one step" the depth of 3.01 takes two steps of 1.505.
TEST_CASE("Parallel rough level plan: depths, level comments and the floor of the box")
{
    const Relief flat = MakeRelief([](double, double) { return 0.0; });
    const MachineRegion::Polylines region({Rect(-10, -10, 10, 10)});
    const struct
    {
        const char* name;
        double floorZ, boxMin, boxTop, stepdown;
        std::vector<std::string> comments;
    } cases[] = {
        // Depth 10 from the lowest point (0 + t) to the top: four levels 2.5 mm apart.
        {"depth 10, step-down 3", 0.0, -5.0, 10.05, 3.0, {"7.550", "5.050", "2.550", "0.050"}},
        // The part goes below the box: the lowest level is the box floor plus the tolerance.
        {"part below the box", 0.0, 4.0, 10.0, 3.0, {"7.025", "4.050"}},
        {"negative level", -2.55, -5.0, 0.0, 3.0, {"-2.500"}},
        {"one step exactly", 0.0, -5.0, 3.05, 3.0, {"0.050"}},
        {"just over one step", 0.0, -5.0, 3.06, 3.0, {"1.555", "0.050"}},
        {"no depth", 0.0, -5.0, 0.0, 3.0, {}},
        {"zero step-down", 0.0, -5.0, 10.0, 0.0, {}},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        // Reuses the flat relief where the floor is 0, which saves building the 28,800 triangles
        // again for most cases.
        const Relief relief = c.floorZ == 0.0 ? flat : MakeRelief([&](double, double) { return c.floorZ; });
        auto op = Rough(0.05, c.stepdown, 2.0, 0.0);
        const auto progress = std::make_shared<vx::progress>();
        REQUIRE(
            op->Calculate(relief.geometry, nullptr, Box(c.boxMin, c.boxTop, 12), region, Point(), progress));
        CHECK_FALSE(op->NeedsCalculation());
        // Progress has to reach the end even in the cases that have no levels, and Calculate
        // returns true for them as well: nothing to cut is not a failure.
        CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
        std::vector<std::string> comments;
        for (const auto& m : op->GetMoves())
            if (auto comment = std::dynamic_pointer_cast<CCommentMove>(m))
                comments.push_back(comment->Text().substr(std::string("Roughing Level Depth: ").size()));
        // Compares the texts and not numbers, so the three decimals of the comments are checked
        // too.
        CHECK(comments == c.comments);
        // The approach of each path stands 10 t + step above its level.
        const Toolpath toolpath = Parse(op->GetMoves());
        // The step is measured as the distance between the first two levels, so cases with fewer
        // levels skip this part.
        if (c.comments.size() >= 2) {
            const double step = toolpath.levels[0] - toolpath.levels[1];
            for (const Path& p : toolpath.paths) {
                // Ten times the tolerance of 0.05 is the 0.5 here. In the first case the top level
                // of 7.55 with a step of 2.5 is approached at 10.55.
                CHECK(p.approach == doctest::Approx(p.level + 0.5 + step).epsilon(1e-5));
                CHECK(p.plunged);
                for (const Point& q : p.cut)
                    CHECK(q.z == doctest::Approx(p.level).epsilon(1e-5));
            }
        }
    }
}

TEST_CASE("Parallel rough settings: entry angle limits, tolerance floor, JSON and the registry")
{
    vxOpRough op;
    CHECK(op.GetTypeKey() == std::string("parallelrough"));
    CHECK_FALSE(op.IsFinishing());
    CHECK(op.GetDescription() == L"Rough Operation");
    CHECK(op.GetDefaultsKey() == std::string("roughDefaults"));
    auto made = CMachineOp::Create("parallelrough");
    REQUIRE(made);
    CHECK(dynamic_cast<vxOpRough*>(made.get()) != nullptr);

    // The rows depend on their order, since each starts from the angle the row before has stored.
    // After 120 has been limited to 89, setting 89 changes nothing and does not mark; the second
    // 45 is the same. The last row leaves 1.0, which the JSON check further down expects.
    const struct
    {
        double given, stored;
        bool marks;
    } angles[] = {{0.5, 1.0, true},   {120.0, 89.0, true}, {89.0, 89.0, false},
                  {45.0, 45.0, true}, {45.0, 45.0, false}, {1.0, 1.0, true}};
    for (const auto& a : angles) {
        CAPTURE(a.given);
        // Clears the mark left by the previous setting, so that the check shows the effect of this
        // one call.
        op.ClearNeedsCalculation();
        op.SetEntryAngle(a.given);
        CHECK(op.GetEntryAngle() == a.stored);
        CHECK(op.NeedsCalculation() == a.marks);
    }
    op.ClearNeedsCalculation();
    // A new operation has ramping off, so switching it off is no change and leaves the mark clear;
    // switching it on is one.
    op.SetEnableRamping(false);
    CHECK_FALSE(op.NeedsCalculation());
    op.SetEnableRamping(true);
    CHECK(op.NeedsCalculation());
    op.SetTolerance(Dimension::FromMM(0.0005));
    CHECK(op.GetTolerance().GetMM() == doctest::Approx(0.001));

    op.SetStepdown(Dimension::FromMM(2.5));
    op.SetStockToLeave(Dimension::FromMM(0.3));
    op.SetContourPath(true);
    op.SetConformal(false);
    // Out of range on purpose: after the round trip through JSON the mill type comes back as 1.
    op.SetMillType(7);
    op.SetDescription(L"Roughing \u00e9t\u00e9");
    const vx::json_value json = op.WriteJson();
    std::set<std::string> keys;
    for (std::size_t k = 0; k < json.MemberCount(); ++k)
        keys.insert(json.MemberName(k));
    // Comparing whole sets catches a missing key as well as an unexpected one.
    CHECK(keys == std::set<std::string>{"type", "tolerance", "stepover", "feedrate", "plungerate",
                                        "stockToLeave", "stepdown", "entryAngle", "enableRamping", "rpm",
                                        "enabled", "uuid", "description", "tool", "conformal", "contourPath",
                                        "millType"});
    auto back = CMachineOp::CreateFromJson(json);
    REQUIRE(back);
    auto* read = dynamic_cast<vxOpRough*>(back.get());
    REQUIRE(read);
    CHECK(read->GetStepdown().GetMM() == doctest::Approx(2.5));
    CHECK(read->GetStockToLeave().GetMM() == doctest::Approx(0.3));
    CHECK(read->GetEntryAngle() == 1.0);
    CHECK(read->GetEnableRamping());
    CHECK(read->GetContourPath());
    CHECK_FALSE(read->GetConformal());
    CHECK(read->GetMillType() == 1);
    CHECK(read->GetId() == op.GetId());
    CHECK(read->GetDescription() == L"Roughing \u00e9t\u00e9");
    CHECK(read->GetTool()->GetDiameterMM() == doctest::Approx(op.GetTool()->GetDiameterMM()));

    SUBCASE("without \"entryAngle\" the angle is 3, and 90 is taken as written")
    {
        vx::json_value copy = json;
        copy.RemoveMember("entryAngle");
        vxOpRough other;
        // Sets a value other than 3 first, so the 3.0 below must come from reading and cannot be a
        // leftover.
        other.SetEntryAngle(30.0);
        CHECK(other.ReadJson(copy));
        CHECK(other.GetEntryAngle() == 3.0);
        copy["entryAngle"].SetDouble(90.0);
        CHECK(other.ReadJson(copy));
        // Reading bypasses the limit of 89 that SetEntryAngle applies. The entry test uses this to
        // get plunges in place of ramps.
        CHECK(other.GetEntryAngle() == 90.0);
    }
    SUBCASE("a required key missing fails, the others are still read")
    {
        for (const char* key : {"millType", "tolerance", "stepdown", "conformal", "rpm", "enabled"}) {
            CAPTURE(key);
            vx::json_value copy = json;
            copy.RemoveMember(key);
            vxOpRough other;
            CHECK_FALSE(other.ReadJson(copy));
            // None of the listed keys is contourPath, so the value true from the JSON is expected
            // on every turn: a failed read still takes over the members that are there.
            CHECK(other.GetContourPath() == (std::string(key) != "contourPath"));
            CHECK_FALSE(CMachineOp::CreateFromJson(copy));
        }
        vx::json_value wrong = json;
        // A required key with the wrong type fails in the same way as a missing one.
        wrong["conformal"].SetString("yes");
        CHECK_FALSE(vxOpRough().ReadJson(wrong));
    }
}

TEST_CASE("Parallel rough failures: no tool, a cancelled net, a cancel during the levels")
{
    const Relief relief = MakeRelief(BossInPocket);
    const MachineRegion::Polylines region({Rect(-18, -18, 18, 18)});

    SUBCASE("no tool throws and keeps the toolpath")
    {
        // SetTool ignores an empty pointer and JSON always brings a tool: only a kind built on
        // this one can drop it.
        struct Toolless : vxOpRough
        {
            void Drop() { ResetTool(); }
        };
        Toolless op;
        op.SetTolerance(Dimension::FromMM(0.05));
        op.SetStepdown(Dimension::FromMM(3.0));
        op.SetStepover(Dimension::FromMM(2.0));
        op.SetConformal(false);
        // A successful run first, so that there is a toolpath whose survival can be checked after
        // the exception.
        REQUIRE(op.Calculate(relief.geometry, nullptr, Box(0, 8), region, Point(), nullptr));
        const std::size_t before = op.GetMoves().size();
        REQUIRE(before > 0);
        op.SetTool(nullptr);
        REQUIRE(op.GetTool());
        op.Drop();
        std::string message;
        try {
            op.Calculate(relief.geometry, nullptr, Box(0, 8), region, Point(), nullptr);
        } catch (const vx::Exception& e) {
            // If nothing is thrown the message is not filled in and the comparison below fails, so
            // this also checks that the exception occurs.
            message = e.GetMessage();
        }
        CHECK(message == "CParallelFinish3::Calculate() - Invalid tool");
        CHECK(op.GetMoves().size() == before);
        CHECK(op.NeedsCalculation());
    }
    SUBCASE("a cancel while the net is built")
    {
        auto op = Rough(0.05, 2.0, 2.0, 0.0);
        auto progress = std::make_shared<vx::progress>();
        // Killed before the call, so the calculation finds the cancel as soon as it looks at its
        // progress.
        progress->Kill();
        CHECK_FALSE(op->Calculate(relief.geometry, nullptr, Box(0, 8), region, Point(), progress));
        CHECK(op->NeedsCalculation());
    }
    SUBCASE("a cancel during the levels returns false and keeps the mark")
    {
        auto op = Rough(0.05, 2.0, 2.0, 0.0);
        op->SetEnableRamping(true);
        // Shared by the full run and both cancelled runs. The full run builds it and the later
        // ones can keep it.
        auto net = std::make_shared<vx::cl_net>(0.001);
        relief.geometry->root = std::make_shared<vx::progress>();
        REQUIRE(op->Calculate(relief.geometry, net, Box(0, 8), region, Point(), relief.geometry->root));
        const std::size_t full = op->GetMoves().size();
        // The full run counts its level drops without killing anything, and that count sets the
        // half-way point for the second cancel.
        const long drops = relief.geometry->levelDrops;
        REQUIRE(drops > 10);
        // At the first drop of the levels (the first level's section) and half way through.
        for (long killAt : {1L, drops / 2}) {
            CAPTURE(killAt);
            // A new tree for each turn, because the one before was killed. The counter goes back
            // to 0 as well, since otherwise it would already be past killAt.
            relief.geometry->root = std::make_shared<vx::progress>();
            relief.geometry->levelDrops = 0;
            relief.geometry->killAt = killAt;
            CHECK_FALSE(
                op->Calculate(relief.geometry, net, Box(0, 8), region, Point(), relief.geometry->root));
            CHECK(op->NeedsCalculation());
            // Levels finished before the cancel keep their moves. A cancel at the first drop
            // leaves none, while one half way through leaves some, but fewer than the full run.
            CHECK(op->GetMoves().size() < full);
            if (killAt == 1)
                CHECK(op->GetMoves().empty());
            else
                CHECK_FALSE(op->GetMoves().empty());
        }
        relief.geometry->root.reset();
    }
}

TEST_CASE("Parallel rough on a boss in a pocket and on a hemisphere: no gouge, the allowed area cut, "
          "conformal cuts within their band" *
          doctest::test_suite("slow"))
{
    const double t = 0.05, stock = 0.5, stepover = 2.0;
    const struct
    {
        const char* name;
        double (*surface)(double, double);
        // Upper end of the box, set 1 mm above the highest point of each surface: the rim at 10
        // and the crown at 20.
        double top, stepdown;
    } reliefs[] = {{"boss in a pocket", BossInPocket, 11.0, 2.5}, {"hemisphere", Hemisphere, 21.0, 5.0}};
    const MachineRegion::Polylines region({Rect(-25, -25, 25, 25)});
    for (const auto& r : reliefs) {
        const std::string name = r.name;
        CAPTURE(name);
        const Relief relief = MakeRelief(r.surface);
        // The net depends on neither the mode nor the conformal flag: built once, kept.
        auto net = std::make_shared<vx::cl_net>(0.001);
        for (int mode = 0; mode < 3; ++mode) {
            // Mode 0 cuts parallel lines, mode 1 contour rings, and mode 2 parallel lines that may
            // follow the surface.
            const bool contour = mode == 1, conformal = mode == 2;
            CAPTURE(mode);
            auto op = Rough(t, r.stepdown, stepover, stock);
            op->SetContourPath(contour);
            op->SetConformal(conformal);
            REQUIRE(op->Calculate(relief.geometry, net, Box(0, r.top), region, Point(), nullptr));
            const Toolpath toolpath = Parse(op->GetMoves());
            REQUIRE(toolpath.levels.size() >= 4);
            REQUIRE(toolpath.paths.size() > toolpath.levels.size());
            const double step = toolpath.levels[0] - toolpath.levels[1];
            if (conformal) {
                int outOfBand = 0, lifted = 0;
                for (const Path& p : toolpath.paths)
                    for (const Point& q : p.cut) {
                        // Each comparison adds 0 or 1. A conformal cut may rise above its level by
                        // up to one step but must not go below it.
                        outOfBand += q.z < p.level - 1e-4 || q.z > p.level + step + 1e-4;
                        lifted += q.z > p.level + 1e-3;
                    }
                CHECK(outOfBand == 0);
                // At least one raised point shows that the cuts really follow the surface; flat
                // cuts would also stay within the band.
                CHECK(lifted > 0);
            } else {
                for (const Path& p : toolpath.paths)
                    for (const Point& q : p.cut)
                        REQUIRE(q.z == doctest::Approx(p.level).epsilon(1e-5));
            }
            const double reach = contour ? stepover + 0.05 : 0.5 * stepover + 0.05;
            const Verdict v =
                Judge(relief, toolpath, 3.0, stock, op->GetNetSpacing(), reach, 25.0, conformal);
            // The tip may dip below the height that leaves the stock by less than the tolerance.
            CHECK(v.worst > -t);
            CHECK(v.outside == 0);
            if (!conformal)
                CHECK(v.uncovered == 0);
        }
    }
}

TEST_CASE("Parallel rough entries: a helix in the open, a ramp beside a boundary or an obstruction")
{
    const Relief relief = MakeRelief(BossInPocket);
    auto op = Rough(0.05, 2.5, 2.0, 0.0);
    const vx::drop_cutter ball = op->GetTool()->ToDropCutter(Dimension::MM, 0.0);
    // The helix runs at 0.45 D around the start and the ball adds its radius of 0.5 D, so the
    // space needed is 0.95 D, or 2.7 + 3 = 5.7 mm.
    const double D = 6.0, edge = 0.95 * D;
    // A straight boundary parallel to y across the whole grid, so its distance from the start is
    // simply the difference in x.
    auto wallAt = [](double x, double z) {
        CPolyline wall;
        wall.AddPoint(x, -30, z);
        wall.AddPoint(x, 30, z);
        return std::vector<CPolyline>{wall};
    };
    using E = vxOpRough::Entry;
    // The limit is tested 0.01 to either side: boundaries 5.69 and 5.71 mm away give a ramp and a
    // helix. At (-14, 0) the circle with the ball reaches x = -8.3, inside the foot of the boss at
    // radius 11, so level 0 is obstructed; at level 10 the ball passes over the boss, whose top is
    // at 6.
    const struct
    {
        const char* name;
        Point start;
        std::vector<CPolyline> boundaries;
        E entry;
    } cases[] = {
        {"free circle, no boundary near", Point(-14, -14, 0), wallAt(-29, 0), E::Helix},
        {"boundary just inside 0.95 D", Point(-14, -14, 0), wallAt(-14 - edge + 0.01, 0), E::Ramp},
        {"boundary just outside 0.95 D", Point(-14, -14, 0), wallAt(-14 - edge - 0.01, 0), E::Helix},
        // 10 mm above the boundaries: only the distance in the plane counts.
        {"level 10 mm above the boundary", Point(-14, -14, 10), wallAt(-18, 0), E::Ramp},
        {"obstructed by the boss", Point(-14, 0, 0), {}, E::Ramp},
        {"above the boss", Point(-14, 0, 10), {}, E::Helix},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        CHECK(op->ChooseEntry(*relief.geometry, ball, c.start, c.boundaries, 0.02) == c.entry);
    }

    // A whole calculation with ramping: both kinds appear (the inner offset rings lie far from the
    // walls), every entry stays in the region, a helix winds about the start of its cut at 0.45 D.
    const MachineRegion::Polylines region({Rect(-18, -18, 18, 18)});
    op->SetContourPath(true);
    op->SetEnableRamping(true);
    op->SetEntryAngle(10.0);
    REQUIRE(op->Calculate(relief.geometry, nullptr, Box(0, 8), region, Point(), nullptr));
    const Toolpath toolpath = Parse(op->GetMoves());
    int helices = 0, ramps = 0;
    for (const Path& p : toolpath.paths) {
        REQUIRE_FALSE(p.plunged);
        REQUIRE(p.entry.size() >= 2);
        // Both kinds start at the approach height (a helix's first turn may round up by its chord).
        CHECK(std::fabs(p.entry.front().z - p.approach) < 0.01);
        // The entry has to end at the height where the cut starts, otherwise the cutter would step
        // down in solid material.
        CHECK(p.entry.back().z == doctest::Approx(p.cut.front().z).epsilon(1e-4));
        // Tells the two kinds apart by the greatest distance in the plane from the start of the
        // cut. A helix keeps to its radius of 2.7, so 2.68 counts as a helix and 4 as a ramp.
        double farthest = 0;
        for (const Point& q : p.entry)
            farthest = std::max(farthest, q.Distance2D(p.cut.front()));
        (std::fabs(farthest - 0.45 * D) < 0.05 ? helices : ramps) += 1;
    }
    CHECK(helices > 0);
    CHECK(ramps > 0);
    const Verdict v = Judge(relief, toolpath, 3.0, 0.0, op->GetNetSpacing(), 2.05, 18.0, false);
    CHECK(v.outside == 0);
    CHECK(v.worst > -0.05);

    // The checks below share the calculation and the judge's run above rather than each repeating
    // them: neither changes the operation.
    {
        INFO("an entry angle of 90 read from JSON turns ramps into plunges");
        vx::json_value json = op->WriteJson();
        // Has to go through the JSON, because the setter would limit the angle to 89.
        json["entryAngle"].SetDouble(90.0);
        vxOpRough steep;
        REQUIRE(steep.ReadJson(json));
        REQUIRE(steep.Calculate(relief.geometry, nullptr, Box(0, 8), region, Point(), nullptr));
        const Toolpath after = Parse(steep.GetMoves());
        // The entry angle must not change which paths are cut, and the loop below pairs the old
        // and new paths by index.
        REQUIRE(after.paths.size() == toolpath.paths.size());
        int plunges = 0;
        for (std::size_t i = 0; i < after.paths.size(); ++i) {
            const Path& p = after.paths[i];
            plunges += p.plunged;
            // The paths whose entry was a helix keep an entry; the ramps became plunges.
            double farthest = 0;
            // Applies the same distance rule to the original path, so the plunges are matched path
            // by path and not just by their number.
            for (const Point& q : toolpath.paths[i].entry)
                farthest = std::max(farthest, q.Distance2D(toolpath.paths[i].cut.front()));
            CHECK(p.plunged == !(std::fabs(farthest - 0.45 * D) < 0.05));
        }
        CHECK(plunges == ramps);
    }
    {
        INFO("the written program passes LinuxCNC's interpreter");
        GcodeOutput gcode(15.0);
        REQUIRE(op->Output(gcode, nullptr));
        CHECK(gcode.text.find("(Parallel Rough)") != std::string::npos);
        CHECK(gcode.text.find("(Roughing Level Depth: ") != std::string::npos);
        tsupport::TempDir dir;
        tsupport::WriteBytes(dir.file("rough.ngc"), gcode.Program());
        const auto result = tsupport::RunRs274({"-g", dir.file("rough.ngc")});
        INFO(result.err);
        CHECK(result.exitCode == 0);
        CHECK(result.out.find("STRAIGHT_FEED") != std::string::npos);
    }
}

TEST_CASE("Parallel rough output: comment, every move, progress; nothing while disabled")
{
    const Relief relief = MakeRelief(BossInPocket);
    auto op = Rough(0.05, 3.0, 2.0, 0.0);
    REQUIRE(op->Calculate(relief.geometry, nullptr, Box(0, 8),
                          MachineRegion::Polylines({Rect(-18, -18, 18, 18)}), Point(), nullptr));
    RecordingOutput out;
    auto progress = std::make_shared<vx::progress>();
    REQUIRE(op->Output(out, progress));
    REQUIRE_FALSE(out.calls.empty());
    CHECK(out.calls.front() == "Comment Parallel Rough");
    // Writing the program reports its own progress, and that has to end at 100 percent.
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
    op->SetOutputEnabled(false);
    RecordingOutput none;
    CHECK(op->Output(none, nullptr));
    CHECK(none.calls.empty());
    auto copy = op->Clone();
    // Unlike a clone of the pencil operation, which shares its moves, this clone starts without a
    // toolpath and is marked for calculation.
    CHECK(static_cast<vxOpRough&>(*copy).GetMoves().empty());
    CHECK(copy->NeedsCalculation());
    // Clearing the toolpath also sets the mark, so an emptied operation does not pass for a
    // calculated one.
    op->ClearToolpath();
    CHECK(op->GetMoves().empty());
    CHECK(op->NeedsCalculation());
}
