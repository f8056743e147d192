// The split search and the cut of "Trim", without a window: split points and kept pieces against
// shapely on a table of layouts, the thresholds at open ends, and the cases the cut refuses.
#include "edittests.h"

#include "commands/edit/shaping/TrimSplit.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFont>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace edittests;

namespace {

using Elements = TrimSplit::ElementList;

std::shared_ptr<DocElementEx> line(double x1, double y1, double x2, double y2)
{
    return pathElement({{x1, y1}, {x2, y2}});
}

std::shared_ptr<DocElementEx> circle(double x, double y, double r)
{
    return DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(x, y, r));
}

// The limit is inclusive. The default suits points compared with shapely's; cases that must tell
// close neighbours apart pass a tighter one.
bool hasPointNear(const std::vector<Point2d>& points, Point2d q, double d = 1e-3)
{
    return std::any_of(points.begin(), points.end(), [&](const Point2d& p) { return p.Distance(q) <= d; });
}

// Length of a kept piece as the outlines measure it.
double lengthOf(const path& p)
{
    // The piece is measured on its flattened outline, as shapely measures the outlines it is
    // given, so the two lengths can be compared. The closed flag is needed only for the call.
    bool closed = false;
    return PathGeometry::create(p, {})->polyline(0, closed).Length();
}

// One row of the table. Each element must have a single path that the search accepts, since target
// indexes both the elements and the paths found, and the click must lie within 2 mm of the target,
// the pick distance the test passes to the cut.
struct Layout
{
    const char* name;
    Elements elements;
    int target; // the element clicked
    Point2d click;
};

// Per layout: the outlines, then the target and the click. Prints the crossings of every pair of
// outlines except where two open outlines only meet end to end, then the lengths kept when the
// piece of the target nearest the click is cut away between those crossings.
const char* kShapelyOracle = R"py(
import sys
from shapely.geometry import LineString, Point, MultiPoint
from shapely.ops import split, snap

def points_of(g):
    if g.is_empty: return []
    if g.geom_type == 'Point': return [(g.x, g.y)]
    if hasattr(g, 'geoms'):
        out = []
        for p in g.geoms: out += points_of(p)
        return out
    return list(g.coords)

blocks = sys.stdin.read().strip().split('==\n')
for block in blocks:
    lines = block.strip().split('\n')
    n = int(lines[0])
    shapes = []
    for k in range(n):
        v = lines[1 + k].split()
        closed = v[0] == '1'
        c = [float(x) for x in v[1:]]
        pts = list(zip(c[0::2], c[1::2]))
        if closed and pts[0] != pts[-1]:
            pts.append(pts[0])
        shapes.append((LineString(pts), closed))
    target, cx, cy = lines[1 + n].split()
    target = int(target); click = Point(float(cx), float(cy))
    found = []
    for i in range(n):
        for j in range(i + 1, n):
            a, ca = shapes[i]; b, cb = shapes[j]
            for p in points_of(a.intersection(b)):
                ends = lambda s: [s.coords[0], s.coords[-1]]
                def is_end(s, closed):
                    return (not closed) and any(Point(p).distance(Point(e)) < 1e-5 for e in ends(s))
                if is_end(a, ca) and is_end(b, cb):
                    continue
                if not any(Point(p).distance(Point(q)) < 1e-4 for q in found):
                    found.append(p)
    print(len(found), ' '.join('%.9f %.9f' % p for p in found))
    t, closed = shapes[target]
    on = [p for p in found if t.distance(Point(p)) < 1e-6]
    pieces = list(split(snap(t, MultiPoint(on), 1e-6), MultiPoint(on)).geoms)
    if closed and len(pieces) > 1:
        # The ring's start lies inside one stretch: its two ends make one piece.
        pieces = [LineString(list(pieces[-1].coords) + list(pieces[0].coords)[1:])] + pieces[1:-1]
    nearest = min(range(len(pieces)), key=lambda k: pieces[k].distance(click))
    kept = sorted(p.length for k, p in enumerate(pieces) if k != nearest)
    print(len(kept), ' '.join('%.9f' % l for l in kept))
)py";

} // namespace

// Runs the search and the cut on all layouts first while writing their outlines to one input text,
// then starts Python once and compares its answers in the same order.
TEST_CASE("trim split table: split points and kept lengths agree with shapely")
{
    // The checks after the loop refer to rows 5 and 7 by index, so new rows belong at the end. As
    // an example, the line y = 5 cuts the circle of radius 10 at x = ±8.66: clicking the top
    // removes 120 degrees and keeps 41.89 mm, clicking the bottom keeps 20.94 mm.
    std::vector<Layout> layouts = {
        {"an X, one arm clicked", {line(0, 0, 20, 20), line(0, 20, 20, 0)}, 0, {3, 3}},
        {"an X, the other line's far arm", {line(0, 0, 20, 20), line(0, 20, 20, 0)}, 1, {18, 2}},
        {"a line crossed by two others, the middle clicked",
         {line(0, 10, 30, 10), line(10, 0, 10, 20), line(20, 0, 20, 20)},
         0,
         {15, 10}},
        {"a circle cut by a line, the arc away from its start clicked",
         {circle(0, 0, 10), line(-20, 5, 20, 5)},
         0,
         {0, 10}},
        {"a circle cut by a line, the arc through its start clicked",
         {circle(0, 0, 10), line(-20, 5, 20, 5)},
         0,
         {0, -10}},
        {"two open vectors end to end, a third across the first",
         {line(0, 0, 10, 0), line(10, 0, 20, 5), line(5, -5, 5, 5)},
         0,
         {8, 0}},
        {"an end resting on another vector's middle", {line(0, 0, 20, 0), line(10, 0, 10, 10)}, 0, {5, 0}},
        {"an open V whose closing chord would cross a third vector",
         {pathElement({{0, 0}, {10, 20}, {20, 0}}), line(10, -5, 10, 5), line(-5, 10, 25, 10)},
         0,
         {10, 19}},
    };

    std::ostringstream in;
    // Seventeen significant digits carry a double through text unchanged, so shapely works on
    // exactly the same outlines.
    in.precision(17);
    // The results of one layout, kept until the single Python run has answered for all of them.
    struct Mine
    {
        std::vector<Point2d> points;
        std::vector<double> kept;
    };
    std::vector<Mine> mine;
    for (const Layout& layout : layouts) {
        in << layout.elements.size() << "\n";
        // Each outline becomes one line of text: 1 or 0 for closed or open, then its x and y
        // values in turn. The script closes a ring itself if the last point does not repeat the
        // first.
        for (const auto& e : layout.elements) {
            bool closed = false;
            const CPolyline2d outline = e->geometry()->polyline(0, closed);
            in << (closed ? 1 : 0);
            for (const Point2d& p : outline.GetPoints())
                in << " " << p.x << " " << p.y;
            in << "\n";
        }
        in << layout.target << " " << layout.click.x << " " << layout.click.y << "\n==\n";

        const TrimSplit::Search found = TrimSplit::search(layout.elements);
        // The search may pass elements over, which would shift the indexes. Equal sizes show that
        // none was left out, so target picks the same element in both lists.
        REQUIRE(found.paths.size() == std::size_t(layout.elements.size()));
        const TrimPath& picked = found.paths[std::size_t(layout.target)];
        const TrimSplit::Cut cut = TrimSplit::cut(
            picked, layout.elements[layout.target]->geometry()->paths()[0], found.points, layout.click, 2.0);
        Mine m{found.points, {}};
        CHECK_MESSAGE(cut.used, layout.name);
        for (const path& piece : cut.pieces)
            m.kept.push_back(lengthOf(piece));
        // The script prints its kept lengths in ascending order, so the order in which the cut
        // returns its pieces plays no part.
        std::sort(m.kept.begin(), m.kept.end());
        mine.push_back(m);
    }

    const auto r = tsupport::RunPython(kShapelyOracle, {}, in.str());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    // The reads below must follow the script's output exactly: a count and its points, then a
    // count and its lengths, for one layout after another. A value left unread would shift all
    // that follow.
    std::istringstream out(r.out);
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        const std::string name = layouts[k].name;
        CAPTURE(name);
        std::size_t count = 0;
        out >> count;
        std::vector<Point2d> expected(count);
        for (Point2d& p : expected)
            out >> p.x >> p.y;
        // The count catches split points that shapely does not have, the loop after it those that
        // are missing.
        CHECK(mine[k].points.size() == count);
        for (const Point2d& p : expected)
            CHECK_MESSAGE(hasPointNear(mine[k].points, p), p.x << ", " << p.y);
        std::size_t keptCount = 0;
        out >> keptCount;
        std::vector<double> kept(keptCount);
        for (double& l : kept)
            out >> l;
        // The loop below indexes both lists by the same counter, so a difference in size has to
        // end the test here.
        REQUIRE(mine[k].kept.size() == keptCount);
        for (std::size_t i = 0; i < keptCount; ++i)
            CHECK_MESSAGE(std::abs(mine[k].kept[i] - kept[i]) <= 0.01,
                          mine[k].kept[i] << " against " << kept[i]);
    }
    // The V's closing chord would meet the short vertical at (10, 0): no split point there.
    CHECK_FALSE(hasPointNear(mine[7].points, {10, 0}, 0.1));
    // In row 5 two open vectors merely meet end to end at (10, 0), which is not a split point. The
    // first one is divided only at (5, 0), where the third crosses it.
    CHECK_FALSE(hasPointNear(mine[5].points, {10, 0}, 0.1));
}

TEST_CASE("trim split: an open end counts as resting on a vector within 0.01 mm, not beyond")
{
    struct Row
    {
        const char* name;
        double gap;
        bool split;
    };
    // The gaps lie 0.001 mm to either side of the limit, so even a small change of the threshold
    // shows up.
    const Row rows[] = {
        {"touching", 0.0, true},
        {"0.009 mm short", 0.009, true},
        {"0.011 mm short", 0.011, false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        for (bool onCircle : {false, true}) {
            CAPTURE(onCircle);
            // The stem ends below a horizontal line at y = 0, or below a circle's lowest point.
            auto base = onCircle ? circle(10, 10, 10) : line(0, 0, 20, 0);
            // The split point is expected at the stem's own end, (10, -gap), and not at the
            // nearest point of the base.
            auto stem = line(10, -10, 10, -row.gap);
            const TrimSplit::Search found = TrimSplit::search({base, stem});
            // With a gap of 0 the stem's end and its contact with the base fall together, and that
            // must still give one point, not two.
            CHECK(found.points.size() == (row.split ? 1u : 0u));
            if (row.split)
                CHECK(hasPointNear(found.points, {10, -row.gap}, 1e-9));
        }
    }
}

TEST_CASE("trim split: a crossing near an open end stays only where a closed vector passes")
{
    // The line ends 0.005 mm past a vertical edge at x = 10.
    auto a = line(0, 0, 10.005, 0);
    SUBCASE("an open edge: the crossing goes, the end resting on the edge comes instead")
    {
        // The crossing at (10, 0) lies 0.005 mm from the line's end, within the 0.01 mm at which
        // an end counts as resting. Only the end at (10.005, 0) may remain, or the two points
        // would enclose a sliver of the line.
        const TrimSplit::Search found = TrimSplit::search({a, line(10, -5, 10, 5)});
        REQUIRE(found.points.size() == 1);
        CHECK(found.points[0].Distance({10.005, 0}) < 1e-9);
    }
    SUBCASE("a closed edge: the crossing stays beside the end")
    {
        auto box = DocElementEx::create(DocElementEx::newId(),
                                        RectangleGeometry::create(0, {}, 10, -5, 20, 5, 0, 0));
        const TrimSplit::Search found = TrimSplit::search({a, box});
        // Against a closed edge both points are expected. They are just 0.005 mm apart, so the
        // limit of 1e-9 keeps either check from passing on the other's point.
        CHECK(found.points.size() == 2);
        CHECK(hasPointNear(found.points, {10, 0}, 1e-9));
        CHECK(hasPointNear(found.points, {10.005, 0}, 1e-9));
    }
}

TEST_CASE("trim split: text, multi-path elements and paths of no length are passed over")
{
    auto x1 = line(0, 0, 20, 20);
    auto x2 = line(0, 20, 20, 0);
    QFont font;
    auto text = DocElementEx::create(DocElementEx::newId(),
                                     TextGeometry::create(QTransform(), "II", font, 30.0, 1.0));
    // A path whose two nodes coincide has no length. It sits right on the crossing of the two
    // lines, where it must neither add a split point nor take away the real one.
    path dot;
    dot.moveTo(10, 10);
    dot.lineTo(10, 10);
    auto point = createPathElement(dot);
    // The elements to be passed over stand before and between the lines, so path indexes differ
    // from element indexes: x2 is element 3 but path 1. Callers have to go by the path's element
    // pointer.
    const TrimSplit::Search found = TrimSplit::search({text, x1, point, x2});
    REQUIRE(found.paths.size() == 2);
    CHECK(found.paths[0].element == x1);
    CHECK(found.paths[1].element == x2);
    CHECK(found.points.size() == 1);
    // With nothing usable the search returns an empty list of paths.
    CHECK(TrimSplit::search({text}).paths.empty());
}

TEST_CASE("trim flatten: curved cubics as 400 points, flat ones as their chord, positions 0 to 1")
{
    path c = path::circle(10);
    // The same record is filled twice in this test, so flatten must replace what an earlier call
    // left in it; otherwise the count of 3 further down would not hold.
    TrimPath tp;
    REQUIRE(TrimSplit::flatten(c, tp));
    CHECK(tp.closed);
    // The MOVETO, then 400 points per quarter.
    CHECK(tp.points.size() == 1 + 4 * 400);
    CHECK(tp.positions.front() == 0.0);
    // Approx allows for rounding at the end of the curve, whereas the start has to be exactly 0.
    CHECK(tp.positions.back() == doctest::Approx(1.0));
    CHECK(std::is_sorted(tp.positions.begin(), tp.positions.end()));
    // A quarter of the way round is a quarter of the length.
    CHECK(TrimSplit::parameterAt({0, 10}, tp, 0.05) == doctest::Approx(0.25).epsilon(1e-4));

    path straight;
    straight.moveTo(0, 0);
    straight.straightCubicTo(10, 0);
    REQUIRE(TrimSplit::flatten(straight, tp));
    // A curved cubic would give 401 points here, the MOVETO included.
    CHECK(tp.points.size() == 3);
    // The point lies 0.04 mm off the line, inside the tolerance of 0.05, and its foot is 2.5 mm
    // along a length of 10, hence 0.25. A result of -1 means that the path does not pass within
    // the tolerance.
    CHECK(TrimSplit::parameterAt({2.5, 0.04}, tp, 0.05) == doctest::Approx(0.25));
    // The tolerance is strict.
    CHECK(TrimSplit::parameterAt({2.5, 0.05}, tp, 0.05) == -1.0);
}

// The answer of a cut has two parts: used tells whether the click was accepted, pieces what
// remains as new paths. An accepted click can leave no pieces at all, so callers must not take an
// empty list for a refusal.
TEST_CASE("trim cut: clicks that are not used, and the degenerate pieces that leave nothing")
{
    SUBCASE("a closed vector with one split point")
    {
        auto box =
            DocElementEx::create(DocElementEx::newId(), RectangleGeometry::create(0, {}, 0, 0, 10, 10, 0, 0));
        // The stem starts inside the box and leaves through its top edge, which gives the single
        // split point (5, 10).
        auto stem = line(5, 5, 5, 20);
        const TrimSplit::Search found = TrimSplit::search({box, stem});
        REQUIRE(found.points.size() == 1);
        // The click lies on the box's left side, so distance can't be the reason for the refusal.
        // One point on a ring does not divide it into two stretches, and a cut needs a second one.
        const auto cut =
            TrimSplit::cut(found.paths[0], box->geometry()->paths()[0], found.points, {0, 5}, 1.0);
        CHECK_FALSE(cut.used);
        // The stem itself can lose its outer part.
        const auto stemCut =
            TrimSplit::cut(found.paths[1], stem->geometry()->paths()[0], found.points, {5, 15}, 1.0);
        CHECK(stemCut.used);
        // The click at (5, 15) removes the stretch from y = 10 to y = 20; what stays runs from (5,
        // 5) to the split point.
        REQUIRE(stemCut.pieces.size() == 1);
        CHECK(stemCut.pieces[0].lastPoint().Distance({5, 10}) < 1e-9);
    }
    SUBCASE("a click beyond the pick distance")
    {
        auto a = line(0, 0, 20, 20);
        auto b = line(0, 20, 20, 0);
        const TrimSplit::Search found = TrimSplit::search({a, b});
        // 0.99 and 1.01 mm from the first line.
        CHECK(TrimSplit::pickPath(found.paths, {5, 6.4}, 1.0) == 0);
        // The other line is about 6 mm from both clicks, so it cannot be picked in place of the
        // first. No path within reach is reported as -1.
        CHECK(TrimSplit::pickPath(found.paths, {5, 6.43}, 1.0) == -1);
        CHECK_FALSE(
            TrimSplit::cut(found.paths[0], a->geometry()->paths()[0], found.points, {5, 6.43}, 1.0).used);
    }
    SUBCASE("the stem of a T keeps its whole length: only a lone node lies beyond its split end")
    {
        auto bar = line(0, 0, 20, 0);
        auto stem = line(10, 0, 10, 10);
        const TrimSplit::Search found = TrimSplit::search({bar, stem});
        // The stem's one split point is its own start. The first click lies on the stem, the
        // second 0.5 mm below that start but still within the pick distance of 1 mm; both must be
        // accepted and return no pieces.
        for (Point2d click : {Point2d(10, 5), Point2d(10, -0.5)}) {
            CAPTURE(click.y);
            const auto cut =
                TrimSplit::cut(found.paths[1], stem->geometry()->paths()[0], found.points, click, 1.0);
            CHECK(cut.used);
            CHECK(cut.pieces.empty());
        }
    }
    SUBCASE(
        "a circle crossed 0.01 mm from its start keeps the far arc when the arc over the start is clicked")
    {
        // The circle starts (and ends) at (-10, 0); the line crosses just below it, within the
        // node tolerance of both records of the start.
        auto c = circle(0, 0, 10);
        auto cutter = line(-20, -0.01, 20, -0.01);
        const TrimSplit::Search found = TrimSplit::search({c, cutter});
        // The line meets the circle at about x = ±10, y = -0.01. The left crossing is so near the
        // start that it could be mistaken for the start node, yet both have to be found.
        REQUIRE(found.points.size() == 2);
        const auto cut =
            TrimSplit::cut(found.paths[0], c->geometry()->paths()[0], found.points, {0, 10}, 1.0);
        CHECK(cut.used);
        REQUIRE(cut.pieces.size() == 1);
        const path& arc = cut.pieces[0];
        // The kept arc is 0.02 mm shorter than the half circle of 31.416 mm, since the cutter runs
        // 0.01 mm below the centre. The relative tolerance of 1e-3 covers that.
        CHECK(lengthOf(arc) == doctest::Approx(M_PI * 10).epsilon(1e-3));
        CHECK(std::abs(arc.firstPoint().y + 0.01) < 1e-6);
        CHECK(std::abs(arc.lastPoint().y + 0.01) < 1e-6);
        // The upper and the lower arc are almost equally long and share their ends, so the length
        // alone would not show which one was kept. Passing through (0, -10) proves that it is the
        // lower.
        CHECK(PathGeometry::create(arc, {})->distanceTo(0, -10) < 1e-3);
    }
    SUBCASE("a head of no length is dropped and the tail kept")
    {
        // The first split point is the line's own start, which b passes 0.0005 mm away; the
        // crossing beside it is an end touching. Cutting between it and x = 10 leaves a lone node
        // as the head.
        auto a = line(0, 0, 20, 0);
        auto b = line(0.0005, -5, 0.0005, 5);
        auto c = line(10, -5, 10, 5);
        const TrimSplit::Search found = TrimSplit::search({a, b, c});
        // Two points and not three: the crossing at x = 0.0005 must not appear as well as the
        // line's start.
        REQUIRE(found.points.size() == 2);
        const auto cut = TrimSplit::cut(found.paths[0], a->geometry()->paths()[0], found.points, {5, 0}, 1.0);
        CHECK(cut.used);
        REQUIRE(cut.pieces.size() == 1);
        // The removed stretch runs from the start to x = 10, so the remaining piece has to begin
        // at (10, 0).
        CHECK(cut.pieces[0].firstPoint().Distance({10, 0}) < 1e-9);
    }
}
