/*
 * Checks pocket toolpaths from their settings through calculation to the moves they write. A test
 * adds outlines to a small document, sets the tool, steps and depths, calculates, and only then
 * writes, because the written moves come from the calculated result. The moves land in a log that
 * is either inspected in place or turned into text for Python geometry scripts; one test writes
 * G-code for an interpreter instead. The retract flags are also compared with a slow direct scan
 * that applies the same limits. Each test builds its own fixture, so no toolpath state passes from
 * one to the next.
 */
#include "gcode_text.h"
#include "toolpath_fixture.h"

#include "base/threads/progress.h"
#include "operations/pocket/PocketClearing.h"
#include "testsupport.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include <doctest/doctest.h>

#include <cmath>
#include <random>
#include <sstream>

using namespace fixture;

namespace {

// The kind decides which other member carries data: G0 and G1 fill the point, while rates and
// spindle speed fill only the value. The log also uses the kinds FP and S.
struct Move
{
    std::string kind; // G0, Z, G1, P, F, T, C
    Point p;
    double value = 0.0;
};

// Keeps every move and setting in order.
class MoveLog : public CNullOutput
{
public:
    // Only z is known here, so the x and y of the stored point are placeholders, not a position.
    // The same holds for RapidZ.
    void Plunge(double z) override { moves.push_back({"P", Point(0, 0, z), z}); }
    void Rapid(const Point& p) override { moves.push_back({"G0", p, 0}); }
    void RapidZ(double z) override { moves.push_back({"Z", Point(0, 0, z), z}); }
    void Linear(const Point& p) override { moves.push_back({"G1", p, 0}); }
    void SetFeedrate(double r) override { moves.push_back({"F", Point(), r}); }
    // Kept apart from F because the entry test starts and ends an entry at each F; a plunge rate
    // logged under F would cut an entry short.
    void SetPlungeRate(double r) override { moves.push_back({"FP", Point(), r}); }
    void SetSpindleSpeed(int rpm) override { moves.push_back({"S", Point(), double(rpm)}); }
    bool SetTool(std::shared_ptr<const CTool>) override
    {
        moves.push_back({"T", Point(), 0});
        return true;
    }
    bool Comment(const std::string& text) override
    {
        // Comments go to their own list, so a test can require that no moves were written without
        // regard to comment text.
        comments.push_back(text);
        return true;
    }
    int count(const std::string& kind) const
    {
        int n = 0;
        for (const Move& m : moves)
            n += m.kind == kind;
        return n;
    }
    std::vector<Move> moves;
    std::vector<std::string> comments;
};

// Returns n + 1 points, counter-clockwise for a positive radius; n must be at least 1. The index
// wraps with i % n, so the last point repeats the first exactly: with n = 72, i = 72 uses angle 0
// again, where the sine of a computed 2π would leave a tiny gap.
CPolyline2d circle(double cx, double cy, double r, int n = 72)
{
    CPolyline2d p;
    for (int i = 0; i <= n; ++i) {
        const double a = 2.0 * M_PI * (i % n) / n;
        p.Add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

// Owns the document and the toolpath that was given its address. The toolpath pointer is declared
// after the document, so its reference is dropped before the document is destroyed.
struct Pocket
{
    Pocket()
    {
        t = std::static_pointer_cast<PocketToolpath>(PocketToolpath::create(&doc, "{pocket}"));
        doc.retract = 5.0;
    }
    // The toolpath accepts only a whole id list, so the current one is read, extended and set
    // again. Nothing filters duplicates; give each outline its own id.
    void add(const QString& id, const CPolyline2d& p)
    {
        doc.elements.insert(id, PathGeometry::fromPolyline(p));
        QStringList ids = t->elementIds();
        ids.append(id);
        t->setElementIds(ids);
    }
    // The tool is edited as a copy and takes effect only through setTool. Depths are passed as
    // text, so an unparsable one such as "nonsense+" shows up as a calculation error, not here.
    void setup(double diameter, double stepover, double stepdown, const char* start, const char* end)
    {
        qvTool tool = t->tool();
        tool.setDiameter(diameter);
        t->setTool(tool);
        t->setStepover(stepover);
        t->setStepdown(stepdown);
        t->setStartDepth(Parameter(std::string(start)));
        t->setEndDepth(Parameter(std::string(end)));
    }
    // Success means that a result exists right after the call. The reason for a failure stays in
    // the toolpath's error code and message.
    bool run()
    {
        t->calculate(ToolpathTile(), metricContext(), true);
        return t->result() != nullptr;
    }
    // Each call fills a fresh log, so repeated writes do not add up. The return value of output is
    // dropped; a pocket that failed is recognised by its empty move list.
    MoveLog write(double safe = 5.0)
    {
        MoveLog log;
        t->output(Point(0, 0, 0), &log, nullptr, true, safe);
        return log;
    }
    TestDocument doc;
    std::shared_ptr<PocketToolpath> t;
};

// The fifth point repeats the first to close the outline. With positive w and h the corner (x, y)
// is the lower left one and the order is counter-clockwise.
CPolyline2d rectangle(double x, double y, double w, double h)
{
    CPolyline2d p;
    p.Add(x, y).Add(x + w, y).Add(x + w, y + h).Add(x, y + h).Add(x, y);
    return p;
}

} // namespace

TEST_CASE("pocket identity, stored keys and rest setters")
{
    Pocket k;
    CHECK(k.t->typeName() == "Pocket Toolpath");
    CHECK(k.t->typeId() == "pocket2d");
    CHECK(k.t->typeKey() == "pocket_toolpath");
    CHECK(k.t->name().startsWith("Pocket Toolpath "));
    CHECK_FALSE(k.t->restEnabled());
    CHECK(k.t->restDiameter() == doctest::Approx(6.35));

    // Both values differ from the defaults checked above, false and 6.35, so the saved object can
    // only match if it holds what was set.
    k.t->setRestEnabled(true);
    k.t->setRestDiameter(8.0);
    QJsonObject saved = k.t->toJson();
    CHECK(saved.value("enable_rest").toBool());
    CHECK(saved.value("rest_diameter").toDouble() == 8.0);

    // A stored pocket without the two keys reads them as their defaults.
    saved.remove("enable_rest");
    saved.remove("rest_diameter");
    Pocket other;
    // Switched on before loading, so that finding it off afterwards proves the load wrote the
    // default instead of leaving the old value alone.
    other.t->setRestEnabled(true);
    REQUIRE(other.t->fromJson(saved));
    CHECK_FALSE(other.t->restEnabled());
    CHECK(other.t->restDiameter() == 6.35);

    // The copy keeps the rest settings and takes a new number only for new toolpaths.
    auto copy = std::static_pointer_cast<PocketToolpath>(k.t->clone("{copy}").front());
    CHECK(copy->restEnabled());
    CHECK(copy->restDiameter() == 8.0);

    // A rest change invalidates a calculated pocket; setting the same value does not.
    k.add("r", rectangle(0, 0, 30, 20));
    k.setup(6, 2.4, 2, "0", "4");
    REQUIRE(k.run());
    CHECK(k.t->isValid());
    k.t->setRestDiameter(8.0);
    CHECK(k.t->isValid());
    // NaN compares unequal to every number, itself included, and is expected to count as a change.
    k.t->setRestDiameter(std::nan(""));
    CHECK_FALSE(k.t->isValid());
}

TEST_CASE("pocket input and depth failures")
{
    struct Case
    {
        const char* what;
        bool closed;
        const char* start;
        const char* end;
        const char* message;
    };
    // Messages are compared character by character, so a new wording in the toolpath has to be
    // repeated in this table. Every row must also end with error code 2 and no moves.
    const Case cases[] = {
        {"open line alone", false, "0", "5", "No closed vectors selected"},
        {"end depth 0", true, "0", "0", "Max Depth must be grater than Start Depth"},
        {"start deeper than end", true, "6", "4", "Max Depth must be grater than Start Depth"},
        {"bad end depth", true, "0", "nonsense+", "Error parsing Max Depth"},
        {"bad start depth", true, "nonsense+", "5", "Error parsing Start Depth"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        Pocket k;
        CPolyline2d line;
        line.Add(0, 0).Add(20, 5);
        k.add("l", c.closed ? rectangle(0, 0, 30, 20) : line);
        k.setup(6, 2.4, 2, c.start, c.end);
        CHECK_FALSE(k.run());
        CHECK(k.t->errorCode() == 2);
        CHECK(k.t->errorMessage() == c.message);
        CHECK(k.write().moves.empty());
    }

    // An open line beside a closed rectangle is ignored.
    Pocket k;
    CPolyline2d line;
    line.Add(-50, 0).Add(-40, 5);
    k.add("l", line);
    k.add("r", rectangle(0, 0, 30, 20));
    k.setup(6, 2.4, 2, "0", "5");
    REQUIRE(k.run());
    CHECK(k.t->errorCode() == 0);
    // One outline proves that the open line was left out of the result, not merely tolerated.
    REQUIRE(k.t->result()->outlines.size() == 1);

    SUBCASE("a stepover the clearing cannot step by is refused, not an empty pocket")
    {
        // 0.001 mm is the clearing's grid; a 7 mm square under a 6 mm tool leaves a 1 mm floor.
        const struct
        {
            double stepover;
            bool valid;
        } stepovers[] = {{0.0, false},      {-2.0, false}, {0.0009, false},
                         {HUGE_VAL, false}, {0.001, true}, {2.4, true}};
        for (const auto& s : stepovers) {
            CAPTURE(s.stepover);
            Pocket p;
            // If each ring steps in from all sides, a 1 mm floor needs about 0.5 / 0.001 = 500
            // rings at the smallest accepted stepover. A larger square would multiply that.
            p.add("r", rectangle(0, 0, 7, 7));
            p.setup(6, s.stepover, 2, "0", "2");
            CHECK(p.run() == s.valid);
            CHECK(p.t->errorMessage() == (s.valid ? "" : "Invalid Stepover"));
            // An accepted stepover must also produce moves, so a calculation that succeeds with
            // nothing to cut fails here.
            CHECK(p.write().moves.empty() == !s.valid);
        }
    }
}

TEST_CASE("pocket levels and clearance heights")
{
    // Both signs must give the same levels: an end depth of -5 is machined like 5.
    for (const char* end : {"5", "-5"}) {
        CAPTURE(end);
        Pocket k;
        k.add("r", rectangle(0, 0, 40, 30));
        k.add("c", circle(20, 15, 5));
        k.setup(6, 2.4, 2, "0", end);
        REQUIRE(k.run());
        // The gap between island and wall is at least 15 - 5 = 10, wider than the 6 mm tool, so
        // the floor stays in one piece.
        REQUIRE(k.t->result()->regions.size() == 1);
        MoveLog log = k.write(5.0);
        REQUIRE(log.comments.size() == 1);
        CHECK(log.comments[0] == k.t->name().toStdString() + " - Pocket");
        // Sets reduce the moves to their distinct heights, and rounding to 0.001 allows exact
        // comparison with the literals below.
        std::set<double> floors;
        std::set<double> hops;
        for (const Move& m : log.moves) {
            if (m.kind == "G1")
                floors.insert(std::round(m.p.z * 1000) / 1000);
            if (m.kind == "G0" && m.p.z < 5.0)
                hops.insert(std::round(m.p.z * 1000) / 1000);
        }
        // A stepdown of 2 reaches 2 and 4; the third level is cut short at 5 instead of going on
        // to 6.
        CHECK(floors == std::set<double>{-5.0, -4.0, -2.0});
        // Between rings of levels 2 and 3, and 0.25 above the floor at the end of a level.
        // Low hops: between rings of levels 2 and 3, or 0.25 above the floor just cut.
        for (double z : hops)
            CHECK((z == -1.75 || z == -2.75 || z == -3.75 || z == -4.75));
        // For the middle level, -4 + 2 + 0.25 = -1.75: one stepdown plus the clearance above its
        // floor. The same sum for the last level gives -5 + 2 + 0.25 = -2.75, although that level
        // removes only 1 mm.
        CHECK(hops.count(-1.75) == 1);
        CHECK(hops.count(-2.75) == 1);
    }

    // Start equal to end: tool, rates and comment, no cut.
    Pocket k;
    k.add("r", rectangle(0, 0, 40, 30));
    // Equal depths are accepted here at 3, whereas the failure table expects 0 and 0 to be
    // refused. Keep both cases when changing the depth check.
    k.setup(6, 2.4, 2, "3", "3");
    REQUIRE(k.run());
    MoveLog log = k.write();
    CHECK(log.comments.size() == 1);
    CHECK(log.count("T") == 1);
    CHECK(log.count("S") == 1);
    CHECK(log.count("G1") == 0);
    CHECK(log.count("G0") == 0);
}

TEST_CASE("pocket tolerance below 0.005 is raised")
{
    // Flattens every ring point and retract flag into one string, so that two runs can be compared
    // whole. Coordinates print with the stream's default six significant digits, and equality is
    // meant to that precision.
    auto run = [](double tol) {
        Pocket k;
        k.add("r", rectangle(0, 0, 40, 30));
        k.add("c", circle(20, 15, 5));
        k.setup(6, 2.4, 2, "0", "2");
        ToolSettings s = k.t->settings();
        s.tolerance = tol;
        k.t->setToolSettings(s);
        REQUIRE(k.run());
        std::ostringstream text;
        const auto r = k.t->result();
        for (const auto& region : r->regions)
            for (const CPolyline2d& path : region)
                for (const Point2d& p : path.GetPoints())
                    text << p.x << ' ' << p.y << '\n';
        for (const auto& flags : r->retracts)
            for (bool f : flags)
                text << f;
        return text.str();
    };
    // The run at the limit itself is the reference. 0.0049 lies just under it and 0.001 well
    // below; both must give the same rings and flags.
    const std::string floor = run(0.005);
    CHECK(run(0.001) == floor);
    CHECK(run(0.0049) == floor);
}

namespace {

// Level moves as text for the outside checks: "G0 x y z", "G1 x y z", "Z z".
std::string movesText(const MoveLog& log)
{
    std::ostringstream s;
    // The default six digits would turn 12.345678 into 12.3457, too coarse for the 1e-6 margins
    // used by the script.
    s.precision(10);
    // Each line gets four fields because the scripts split it into exactly four. Plunges are
    // written as Z, which the scripts read but do not act on.
    for (const Move& m : log.moves) {
        if (m.kind == "G0" || m.kind == "G1")
            s << m.kind << ' ' << m.p.x << ' ' << m.p.y << ' ' << m.p.z << '\n';
        else if (m.kind == "Z" || m.kind == "P")
            s << "Z 0 0 " << m.value << '\n';
    }
    return s.str();
}

} // namespace

TEST_CASE("pocket rings stay inside, cover the floor and link safely" * doctest::test_suite("slow"))
{
    Pocket k;
    k.add("r", rectangle(0, 0, 50, 30));
    k.add("c", circle(25, 15, 5, 180));
    // The script repeats these numbers as its own constants: tool 6, floor -4, safe height 5, the
    // rectangle and the 180-sided island. Change them together.
    k.setup(6, 2.4, 2, "0", "4");
    REQUIRE(k.run());
    const std::string moves = movesText(k.write(5.0));
    // A run of G1 moves is one ring, starting at the last G0 position. The first G0 after a ring
    // is taken as its lift, which gives the link's start and whether it stays below the safe
    // height. Ring points must lie in the outline inset by 3, and the swept bottom rings must
    // cover all that the tool can reach, apart from slivers thinner than about 0.02. Links are
    // sampled at most 0.025 apart: low ones must keep 2.99 from walls and 3.42477 from a ring,
    // while raised ones below the first level must break one of these.
    const char* script = R"(
import sys, math
from shapely.geometry import Polygon, Point, LineString, MultiPoint
from shapely.ops import unary_union
t = 0.01
D = 6.0
circle = [(25 + 5*math.cos(2*math.pi*i/180), 15 + 5*math.sin(2*math.pi*i/180)) for i in range(180)]
region = Polygon([(0,0),(50,0),(50,30),(0,30)], [circle])
walls = region.boundary
inner = region.buffer(-3)
h = 5.0
paths = []   # (z, points)
links = []   # (start, end, low, z of the floor before)
cur = None
pending = None
last = None
for line in sys.stdin:
    k, x, y, z = line.split(); x, y, z = float(x), float(y), float(z)
    if k == 'G1':
        if cur is None:
            # The ring starts where the tool went down.
            cur = [z, [last, (x, y)]]
            x, y = last
            if pending is not None:
                links.append((pending[0], (x, y), pending[1], pending[2]))
                pending = None
        else:
            cur[1].append((x, y))
    elif k == 'G0':
        last = (x, y)
        if cur is not None:
            paths.append(cur)
            pending = ((x, y), z < h - 1e-9, cur[0])
            cur = None
if cur: paths.append(cur)
bad = 0
for z, pts in paths:
    for p in pts:
        if not inner.buffer(t + 1e-6).contains(Point(p)):
            bad += 1
assert bad == 0, 'points outside the inset region: %d' % bad
bottom = [pts for z, pts in paths if abs(z + 4) < 1e-9]
cut = unary_union([LineString(p).buffer(D/2) if len(p) > 1 else Point(p[0]).buffer(D/2) for p in bottom])
miss = inner.buffer(3).difference(cut)
assert miss.buffer(-t).is_empty, 'uncut area %.4f' % miss.area
reach = D * 1.14159 / 2 + 1e-8
limit = D/2 - t
lines = {}
for z, pts in paths:
    lines.setdefault(round(z, 6), []).append(LineString(pts) if len(pts) > 1 else Point(pts[0]))
lowcount = 0
top = max(z for z, pts in paths)
for a, b, low, z in links:
    n = max(1, int(math.ceil(math.dist(a, b) / 0.025)))
    samples = [Point(a[0] + (b[0]-a[0])*i/n, a[1] + (b[1]-a[1])*i/n) for i in range(n + 1)]
    level = lines[round(z, 6)]
    ok = all(walls.distance(p) >= limit - 1e-6 and min(g.distance(p) for g in level) <= reach + 1e-6
             for p in samples)
    strict = all(walls.distance(p) >= limit + 1e-6 and min(g.distance(p) for g in level) <= reach - 1e-6
                 for p in samples)
    if low:
        lowcount += 1
        assert ok, 'low link crosses material or a wall: %s %s' % (a, b)
    elif z < top - 1e-9:  # the first level travels at the safe height anyway
        assert not strict, 'safe link raised to the safe height: %s %s %f %f' % (a, b, min(walls.distance(p) for p in samples), max(min(g.distance(p) for g in level) for p in samples))
print(len(paths), len(links), lowcount)
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, moves);
    // Has to come before the check, since it is printed only for failures while it is in scope; it
    // carries the script's assertion text.
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    MESSAGE("paths, links, low links: " << r.out);
}

TEST_CASE("pocket ramp and helix entries")
{
    struct Case
    {
        double diameter;
        double size;
        double stepover;
        bool tinyHelix;
    };
    // The second case shrinks everything until the helix radius, 0.375 × 0.09 = 0.03375, is too
    // small to wind.
    for (const Case c : {Case{6.0, 60.0, 2.4, false}, Case{0.09, 1.0, 0.03, true}}) {
        CAPTURE(c.diameter);
        Pocket k;
        k.add("r", rectangle(0, 0, c.size, c.size));
        k.add("c", circle(c.size / 2, c.size / 2, c.size / 12));
        // A slot one ring wide: its ring starts close to the wall.
        k.add("s", rectangle(2 * c.size, 0, 4 * c.size, c.diameter * 1.6));
        // For the 6 mm tool the slot is 9.6 high, so insetting by 3 leaves 3.6, less than two
        // stepovers of 2.4, and its ring lies 3 from the wall. A stepdown of 2 for a depth of 1
        // gives a single level, hence exactly one entry per ring.
        k.setup(c.diameter, c.stepover, 2, "0", "1");
        k.t->setRampingEnabled(true);
        k.t->setRampAngle(5.0);
        ToolSettings s = k.t->settings();
        // With these two rates the entry feed is expected to be 300. It differs from both, which
        // lets the loop below tell entry moves from ring moves.
        s.speeds.feedrate = 900;
        s.speeds.plungerate = 100;
        k.t->setToolSettings(s);
        REQUIRE(k.run());
        const auto result = k.t->result();
        std::vector<CPolyline2d> paths;
        for (const auto& region : result->regions)
            paths.insert(paths.end(), region.begin(), region.end());
        // Distance to the nearest outline, islands included.
        auto wall = [&](const Point2d& p) {
            double best = HUGE_VAL;
            for (const CPolyline2d& o : result->outlines)
                best = std::min(best, o.DistanceTo(p));
            return best;
        };
        MoveLog log = k.write();
        // The entry of each ring: the G1 moves at the ramp feed.
        std::vector<std::vector<Point>> entries;
        bool inEntry = false;
        for (const Move& m : log.moves) {
            if (m.kind == "F") {
                // Any other feed rate ends the entry, so the ring's own cutting moves are not
                // collected.
                inEntry = m.value == 300.0;
                if (inEntry)
                    entries.emplace_back();
            } else if (m.kind == "G1" && inEntry) {
                entries.back().push_back(m.p);
            }
        }
        // Entries and rings are paired by index from here on, which relies on the rings being
        // written in region order, one entry each.
        REQUIRE(entries.size() == paths.size());
        int ramps = 0, helices = 0;
        for (std::size_t j = 0; j < paths.size(); ++j) {
            CAPTURE(j);
            const Point2d p = paths[j][0];
            REQUIRE_FALSE(entries[j].empty());
            CHECK(entries[j].back().z == doctest::Approx(-1.0));
            // A helix of radius 0.375 D cut with a tool of radius 0.5 D needs 0.875 D of room
            // around the ring's start. For D = 6 that is 5.25: the slot's ring at 3 must ramp, and
            // a start farther from the wall gets a helix of radius 2.25.
            if (wall(p) < 0.875 * c.diameter) {
                ++ramps;
                // A ramp has to descend along the ring itself, because leaving it could bring the
                // tool into the nearby wall.
                for (const Point& q : entries[j])
                    CHECK(paths[j].DistanceTo(Point2d(q.x, q.y)) < 1e-6);
            } else {
                ++helices;
                double far = 0.0;
                for (const Point& q : entries[j])
                    far = std::max(far, std::hypot(q.x - p.x, q.y - p.y));
                if (c.tinyHelix)
                    CHECK(far < 1e-9); // too small to wind: straight down
                else
                    CHECK(far == doctest::Approx(0.375 * c.diameter).epsilon(1e-3));
            }
        }
        CHECK(ramps > 0);
        CHECK(helices > 0);
    }
}

TEST_CASE("pocket rest machining clears only the corners")
{
    Pocket k;
    k.add("r", rectangle(0, 0, 40, 40));
    k.setup(3.175, 1.2, 2, "0", "1");
    k.t->setRestEnabled(true);
    k.t->setRestDiameter(6.35);
    REQUIRE(k.run());
    // One region per corner: a tool of radius 3.175 cannot fill a square corner, but reaches
    // everything else.
    CHECK(k.t->result()->regions.size() == 4);
    const std::string moves = movesText(k.write());
    // Shrinking the square by 3.175 and growing it by 3.185 gives what the larger tool covers,
    // plus 0.01 to drop slivers along the walls. What remains is the four corners; grown by 3.175
    // and clipped to the square, they bound where feed moves may go, with 0.02 of slack.
    const char* script = R"(
import sys
from shapely.geometry import Polygon, Point
sq = Polygon([(0,0),(40,0),(40,40),(0,40)])
area = (sq.difference(sq.buffer(-3.175).buffer(3.185))).buffer(3.175).intersection(sq)
n = 0
for line in sys.stdin:
    k, x, y, z = line.split()
    if k == 'G1':
        n += 1
        assert area.buffer(0.02).contains(Point(float(x), float(y))), (x, y)
print(n)
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, moves);
    INFO(r.err);
    CHECK(r.exitCode == 0);

    // A round pocket wider than the rest tool has no corner it could not reach.
    Pocket none;
    none.add("c", circle(20, 20, 15, 180));
    none.setup(3.175, 1.2, 2, "0", "1");
    none.t->setRestEnabled(true);
    none.t->setRestDiameter(6.35);
    CHECK_FALSE(none.run());
    CHECK(none.t->errorMessage() == "No rest toolpath needed");
}

TEST_CASE("pocket moves with ramps and helices run in a G-code interpreter" * doctest::test_suite("slow"))
{
    Pocket k;
    k.add("r", rectangle(0, 0, 50, 30));
    k.add("c", circle(25, 15, 5, 180));
    k.setup(6, 2.4, 1.5, "0.5", "3");
    k.t->setRampingEnabled(true);
    k.t->setRampAngle(5.0);
    REQUIRE(k.run());
    GcodeText gcode;
    REQUIRE(k.t->output(Point(), &gcode, nullptr, false, 5.0));
    // The toolpath's text is only a section of a program, so the end command is added here; the
    // PROGRAM_END check below depends on it.
    gcode.text += "M2\n";
    int written = 0;
    // The leading newline limits matches to the start of a line, and at + 1 moves past the current
    // match.
    for (std::size_t at = gcode.text.find("\nG1"); at != std::string::npos;
         at = gcode.text.find("\nG1", at + 1))
        ++written;

    tsupport::TempDir dir;
    const std::string path = dir.file("pocket.ngc");
    tsupport::WriteBytes(path, gcode.text);
    const auto result = tsupport::RunRs274({"-g", path});
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    CHECK(result.out.find("PROGRAM_END()") != std::string::npos);
    // The interpreter took every feed move, and none leaves the pocket or goes below the floor.
    const std::vector<Point> feeds = interpretedFeeds(result.out);
    // Equal counts show that no written feed move was dropped or split on the way through the
    // interpreter.
    CHECK(static_cast<int>(feeds.size()) == written);
    // Starts inside out, so the first point replaces both corners. With no feeds the bounds would
    // stay at 1e9 and the depth check would fail.
    Point low(1e9, 1e9, 1e9), high(-1e9, -1e9, -1e9);
    for (const Point& p : feeds) {
        low = Point(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Point(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // The rings keep the tool radius, 3, from the walls, within the tolerance.
    CHECK(low.x > 3.0 - 0.02);
    // The far walls are at 50 and 30, so the bounds are 50 - 3 = 47 and 30 - 3 = 27. A bounding
    // box says nothing about the island.
    CHECK(high.x < 47.0 + 0.02);
    CHECK(low.y > 3.0 - 0.02);
    CHECK(high.y < 27.0 + 0.02);
    const double lowest = low.z;
    CHECK(lowest == doctest::Approx(-3.0));
}

TEST_CASE("pocket comment keeps the name the calculation started with")
{
    Pocket k;
    k.add("r", rectangle(0, 0, 20, 20));
    k.setup(6, 2.4, 2, "0", "2");
    k.t->setName("Before");
    REQUIRE(k.run());
    // Renaming alone must not alter the comment; the new name appears only after the pocket is
    // calculated again.
    k.t->setName("After");
    CHECK(k.write().comments == std::vector<std::string>{"Before - Pocket"});
    k.t->invalidate();
    REQUIRE(k.run());
    CHECK(k.write().comments == std::vector<std::string>{"After - Pocket"});
}

namespace {

// The link rule scanned plainly: every sample against every wall and every ring of the region.
std::vector<std::vector<bool>> scannedRetracts(const std::vector<CPolyline2d>& outlines,
                                               const std::vector<std::vector<CPolyline2d>>& regions, double D,
                                               double t)
{
    // For D = 6 and t = 0.01 a sample must keep 2.99 from every wall and stay within 3.42477 of
    // some ring. These formulas must match the ones in the tested function, or the comparison
    // fails near the limits.
    const double limit = D / 2.0 - t;
    const double reach = D * 1.14159 / 2.0 + 1e-8;
    std::vector<std::vector<bool>> flags;
    for (const auto& paths : regions) {
        flags.emplace_back();
        for (std::size_t f = 0; f < paths.size(); ++f) {
            CPolyline2d link;
            // The modulus links the last ring back to the first, as needed when the next level
            // begins. A region with one closed ring gives a link of zero length.
            link.Add(paths[f].GetBack()).Add(paths[(f + 1) % paths.size()].GetFront());
            // Uses the toolpath's own step so that both sides judge the same samples; another
            // spacing could miss or add a short violation.
            link.Subdivide(false, PocketToolpath::kLinkStep);
            bool unsafe = false;
            for (const Point2d& p : link.GetPoints()) {
                double wall = HUGE_VAL, ring = HUGE_VAL;
                for (const CPolyline2d& o : outlines)
                    wall = std::min(wall, o.DistanceTo(p));
                for (const CPolyline2d& r : paths)
                    ring = std::min(ring, r.DistanceTo(p));
                // One bad sample is enough to raise the whole link.
                unsafe = unsafe || wall < limit || ring > reach;
            }
            flags.back().push_back(unsafe);
        }
    }
    return flags;
}

} // namespace

TEST_CASE("pocket link flags agree with a plain scan of every wall and ring")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case
    {
        double diameter, stepover, width, height;
    };
    int low = 0, high = 0;
    // A tiny tool in a wide pocket meets the bounded grid: cells far larger than its reach.
    for (const Case c : {Case{6.0, 2.4, 50, 30}, Case{3.175, 1.2, 40, 40}, Case{6.35, 2.5, 120, 80},
                         Case{0.4, 0.15, 60, 6}}) {
        CAPTURE(c.diameter);
        std::vector<CPolyline2d> outlines{rectangle(0, 0, c.width, c.height)};
        // Islands at random, some close enough to pinch the pocket into several regions.
        const int islands = 1 + static_cast<int>(unit(rng) * 4);
        for (int i = 0; i < islands; ++i) {
            // The radius is 5 to 20 percent of the shorter side, 1.5 to 6 for the 50 by 30 pocket.
            // The centre is kept at least r from each side, so an island never crosses the outer
            // wall, though islands may overlap.
            const double r = std::min(c.width, c.height) * (0.05 + 0.15 * unit(rng));
            outlines.push_back(
                circle(r + (c.width - 2 * r) * unit(rng), r + (c.height - 2 * r) * unit(rng), r, 48));
        }
        // Runs the clearing directly, without a toolpath or document, with the first ring one tool
        // radius from the walls. The tolerance of 0.01 is the value given to both flag
        // calculations below.
        cam::PocketClearing clearing(outlines);
        clearing.first_offset = c.diameter / 2.0;
        clearing.stepover = c.stepover;
        clearing.tolerance = 0.01;
        REQUIRE(clearing.Calculate());
        REQUIRE_FALSE(clearing.results.empty());
        const auto flags = PocketToolpath::calculateRetracts(outlines, clearing.results, c.diameter, 0.01,
                                                             std::make_shared<vx::progress>());
        const auto expected = scannedRetracts(outlines, clearing.results, c.diameter, 0.01);
        // Compares the nested lists whole, so a missing region or ring fails as well as a
        // differing flag.
        CHECK(flags == expected);
        for (const auto& region : flags)
            for (bool f : region)
                (f ? high : low) += 1;
    }
    // Both answers occur, or the comparison proves little.
    CHECK(high > 0);
    CHECK(low > 0);
}
