/*
 * Tests two steps that prepare rings for pocketing: MergeOverlapping unites overlapping rings in
 * place and returns how many went away, and BuildRegions sorts rings into contours with their
 * islands. Small hand-made rings pin exact areas, counts and directions. Random disks then go
 * through both functions, and the results are sent as text to a Python script in which shapely
 * works out the union and the even-odd fill independently. Areas are signed, so they also tell
 * direction: contours come out positive and islands negative.
 */
#include "../poly/evenodd_oracle.h"
#include "polyline_fixtures.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/ClipperAdapter.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using pocket_sort::region;

namespace {

CPolyline Ring(std::initializer_list<Point2d> points)
{
    return MakePolyline(points);
}

// Counter-clockwise from the lower left corner, provided x0 < x1 and y0 < y1; swapping one pair
// turns the direction round.
CPolyline Rect(double x0, double y0, double x1, double y1)
{
    return Ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Signed area in mm², the closing point counted once.
template <class P> double Area(const P& p)
{
    double a = 0;
    // Writing i + 1 < Size() rather than i < Size() - 1 keeps an empty ring from wrapping the
    // unsigned size round to a huge number.
    for (std::size_t i = 0; i + 1 < p.Size(); ++i)
        a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    // Adds the side from the last point back to the first. When the ring already repeats its first
    // point this side has no length and adds zero, so the open and the closed form of a 10 by 10
    // square both give 100.
    if (p.Size() > 0)
        a += p[p.Size() - 1].x * p[0].y - p[0].x * p[p.Size() - 1].y;
    return a / 2;
}

std::vector<double> Areas(const std::vector<CPolyline>& rings)
{
    std::vector<double> out;
    for (const CPolyline& r : rings)
        out.push_back(Area(r));
    return out;
}

bool AllChildrenComplete(const std::shared_ptr<vx::progress>& node, int count)
{
    // The exact count is tested first, so a missing or an extra stage fails and the loop below
    // asks only for children that exist.
    if (static_cast<int>(node->GetChildCount()) != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (node->GetChild(i)->GetPercentComplete() < 1.0)
            return false;
    return true;
}

evenodd::Ring ToRing(const CPolyline2d& p)
{
    evenodd::Ring r(p.GetPoints().begin(), p.GetPoints().end());
    // An exact repeat of the first point is dropped, so open and closed rings become the same
    // list. The size test keeps a ring of one point from losing it.
    if (r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y)
        r.pop_back();
    return r;
}

// Z is left out, and the closing point is recognised by x and y alone.
evenodd::Ring ToRing(const CPolyline& p)
{
    evenodd::Ring r;
    for (const Point& q : p.GetPoints())
        r.emplace_back(q.x, q.y);
    if (r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y)
        r.pop_back();
    return r;
}

// A disk as a 48-gon whose first vertex sits `phase` of a step round from the x axis.
CPolyline DiskRing(double x, double y, double r, double phase, bool clockwise)
{
    CPolyline ring;
    // One step is 7.5°, so a phase of 0.5 puts the first vertex at 3.75°, or at -3.75° when
    // clockwise. The ring stays open: the first vertex is not repeated.
    for (int k = 0; k < 48; ++k) {
        const double a = (clockwise ? -1 : 1) * (k + phase) * 6.283185307179586 / 48;
        ring.AddPoint(Point(x + r * std::cos(a), y + r * std::sin(a), 0));
    }
    return ring;
}

// Disks as 48-gons at random places, none inside another and no cycle of overlaps, so that no
// union encloses a hole and shapely's union tells the outer boundaries MergeOverlapping gives.
std::vector<CPolyline> RandomDisks(std::mt19937_64& rng, int count, double span)
{
    std::uniform_real_distribution<double> at(0, span), radius(2, 9), turn(0, 1);
    struct Disk
    {
        double x, y, r;
    };
    std::vector<Disk> disks;
    std::vector<std::size_t> group; // overlap components, as labels
    std::vector<CPolyline> rings;
    // Rejected draws are simply repeated, so count must be small enough for that many disks to fit
    // into the span under the rules below.
    while (static_cast<int>(disks.size()) < count) {
        // A braced list is evaluated from left to right, so x, y and radius take their random
        // numbers in a fixed order and a seed gives the same disks again.
        const Disk d{at(rng), at(rng), radius(rng)};
        bool rejected = false;
        std::vector<std::size_t> touched;
        for (std::size_t k = 0; k < disks.size() && !rejected; ++k) {
            const Disk& e = disks[k];
            const double gap = std::hypot(d.x - e.x, d.y - e.y);
            // Rejects a disk that lies inside another or comes within 0.01 of doing so. With radii
            // 9 and 2, a gap of 7 gives 9 <= 9.01 and is refused, while a gap of 8 gives 10 and
            // may stay.
            rejected = gap + std::min(d.r, e.r) <= std::max(d.r, e.r) + 0.01;
            if (gap < d.r + e.r + 0.01) {
                // Touching two disks of one group would close a cycle, which could enclose a hole.
                // Touching disks of different groups only joins those groups.
                rejected |= std::find(touched.begin(), touched.end(), group[k]) != touched.end();
                touched.push_back(group[k]);
            }
        }
        if (rejected)
            continue;
        // The new disk's own index serves as the label. Labels in use are indices of earlier
        // disks, so it cannot collide with one, and every group the disk touches is renamed to it.
        const std::size_t label = disks.size();
        for (std::size_t& g : group)
            if (std::find(touched.begin(), touched.end(), g) != touched.end())
                g = label;
        disks.push_back(d);
        group.push_back(label);
        // Phase and direction are drawn in statements of their own because the order in which
        // function arguments are evaluated is not fixed. They are drawn only for accepted disks.
        const double phase = turn(rng);
        const bool clockwise = rng() % 2 == 0;
        rings.push_back(DiskRing(d.x, d.y, d.r, phase, clockwise));
    }
    return rings;
}

} // namespace

TEST_CASE("MergeOverlapping: edge cases")
{
    struct Case
    {
        const char* name;
        std::vector<CPolyline> in;
        std::int64_t removed;
        std::vector<double> areas; // of the rings left, in order
    };
    const CPolyline square = Rect(0, 0, 10, 10);
    // The same square from another corner, the other way round.
    const CPolyline turned = Ring({{10, 10}, {10, 0}, {0, 0}, {0, 10}});
    // Two U shapes that close into an O around the square (4,4)-(6,6).
    const CPolyline lowerU = Ring({{0, 0}, {10, 0}, {10, 6}, {6, 6}, {6, 4}, {4, 4}, {4, 6}, {0, 6}});
    // The tongue of this shape reaches down to y = 4.5 in the slot of lowerU, whose floor is at y
    // = 4. That leaves a hole 2 wide and 0.5 high, and two rings whose union has a hole are
    // expected to stay as they are.
    const CPolyline upperU = Ring({{0, 6}, {4, 6}, {4, 4.5}, {6, 4.5}, {6, 6}, {10, 6}, {10, 10}, {0, 10}});
    // Expected areas are sums less the overlaps: two crossing squares give 200 - 25 = 175, the
    // plus 20 + 20 - 4 = 36, the chain of three 300 - 2·20 = 260 and the chain of four 430 - 3·10
    // = 400. Degenerate rings disappear without being counted as removed.
    const Case cases[] = {
        {"empty list", {}, 0, {}},
        {"degenerate rings dropped",
         {Ring({}), Ring({{1, 1}}), Ring({{0, 0}, {5, 5}}), Ring({{0, 0}, {1, 1}, {2, 2}})},
         0,
         {}},
        {"two crossing rings", {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}, 1, {175}},
        // No corner of either bar lies in the other: only the crossing edges tell.
        {"two bars crossing as a plus", {Rect(0, 4, 10, 6), Rect(4, 0, 6, 10)}, 1, {36}},
        {"boxes meet, rings do not",
         {Ring({{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}}), Rect(4, 4, 9, 9)},
         0,
         {36, 25}},
        {"a chain of three", {Rect(0, 0, 10, 10), Rect(8, 0, 18, 10), Rect(16, 0, 26, 10)}, 2, {260}},
        // 0 takes 3 before 1 takes 2; 2 and 3 overlap, so the two grown rings must meet again.
        {"a chain whose halves grow apart first",
         {Rect(0, 0, 10, 10), Rect(29, 0, 40, 10), Rect(19, 0, 30, 10), Rect(9, 0, 20, 10)},
         3,
         {400}},
        {"a chain found from its middle",
         {Rect(8, 0, 18, 10), Rect(0, 0, 10, 10), Rect(16, 0, 26, 10)},
         2,
         {260}},
        {"nested rings stay", {Rect(0, 0, 10, 10), Rect(2, 2, 4, 4)}, 0, {100, 4}},
        {"duplicate from another corner, reversed", {square, turned}, 1, {100}},
        {"boxes apart by more than 0.1 but overlapping",
         {Rect(0, 0, 10, 10), Rect(0.2, 0.2, 10.2, 10.2)},
         1,
         {200 - 9.8 * 9.8}},
        {"two U shapes around a hole", {lowerU, upperU}, 0, {Area(lowerU), Area(upperU)}},
        {"touching squares", {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)}, 1, {200}},
        // The ring equal to c's final form stands before it: emptied and counted like a merge.
        {"an equal ring earlier in the list",
         {Rect(0, 0, 10, 10), Rect(0, 0, 18, 10), Rect(8, 0, 18, 10)},
         2,
         {180}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        // MergeOverlapping rewrites its argument, so it works on a copy of the constant case.
        std::vector<CPolyline> rings = c.in;
        auto node = std::make_shared<vx::progress>();
        CHECK(MergeOverlapping(rings, node) == c.removed);
        // Six stages have to be reported complete for every case, the empty list included, so an
        // early exit must still finish its progress.
        CHECK(AllChildrenComplete(node, 6));
        CHECK(node->GetPercentComplete() == 1.0);
        const std::vector<double> areas = Areas(rings);
        REQUIRE(areas.size() == c.areas.size());
        // Areas are compared by position, so this also pins the order in which the surviving rings
        // are left.
        for (std::size_t i = 0; i < areas.size(); ++i)
            CHECK(areas[i] == doctest::Approx(c.areas[i]).epsilon(1e-9));
        // A closed triangle already has four points, so anything shorter would be a degenerate
        // ring that slipped through.
        for (const CPolyline& r : rings)
            CHECK(r.Size() > 3);
    }
}

TEST_CASE("MergeOverlapping: a clockwise square comes back counter-clockwise, closed, on the 0.001 grid")
{
    std::vector<CPolyline> rings{
        Ring({{0.0019, -1.0009}, {0.0019, 5.9999}, {7.5005, 5.9999}, {7.5005, -1.0009}})};
    rings[0][0].z = 3.25;
    CHECK(MergeOverlapping(rings, std::make_shared<vx::progress>()) == 0);
    REQUIRE(rings.size() == 1);
    const CPolyline& r = rings[0];
    REQUIRE(r.Size() == 5);
    CHECK(Area(r) > 0);
    CHECK(r[0].x == r[4].x);
    CHECK(r[0].y == r[4].y);
    for (const Point& p : r.GetPoints()) {
        // Coordinates are cut towards zero, not rounded: 0.0019 becomes 0.001, 5.9999 becomes
        // 5.999 and -1.0009 becomes -1.0. Rounding would give 0.002, 6.0 and -1.001, and flooring
        // would also give -1.001.
        CHECK((p.x == 0.001 || p.x == 7.5));
        CHECK((p.y == -1.0 || p.y == 5.999));
    }

    // A ring that repeated its first point keeps both: the conversion closes it again.
    std::vector<CPolyline> closed{Ring({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}})};
    MergeOverlapping(closed, nullptr);
    REQUIRE(closed.size() == 1);
    CHECK(closed[0].Size() == 6);
}

TEST_CASE("MergeOverlapping and BuildRegions: a killed tree")
{
    // Left to run, the merge would unite the first two rings and drop the one-point ring, so
    // unchanged sizes show that the list was not touched.
    const std::vector<CPolyline> given{Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), Ring({{0, 0}})};
    std::vector<CPolyline> rings = given;
    auto node = std::make_shared<vx::progress>();
    node->Kill();
    CHECK(MergeOverlapping(rings, node) == 0);
    REQUIRE(rings.size() == given.size());
    for (std::size_t i = 0; i < rings.size(); ++i)
        CHECK(rings[i].Size() == given[i].Size());

    auto root = std::make_shared<vx::progress>();
    root->SetChildCount(1);
    // The kill is set on the root while BuildRegions receives only the child, so it has to be
    // noticed through the parent.
    root->Kill();
    CHECK(pocket_sort::BuildRegions(given, 0, root->GetChild(0), 0.005).empty());
}

TEST_CASE("BuildRegions: nesting, overlaps and small rings")
{
    // Runs BuildRegions on a fresh node and checks that all five stages finished, so each subcase
    // using it tests the progress as well. A keep of 0 unites overlapping rings first; the 1 used
    // below keeps them apart for the even-odd fill.
    auto regions = [](const std::vector<CPolyline>& rings, int keep, double tolerance = 0.005) {
        auto node = std::make_shared<vx::progress>();
        std::vector<region> out = pocket_sort::BuildRegions(rings, keep, node, tolerance);
        CHECK(AllChildrenComplete(node, 5));
        return out;
    };

    SUBCASE("three nested rings: the outer with its island, then the innermost alone")
    {
        const auto r = regions({Rect(0, 0, 30, 30), Rect(5, 5, 25, 25), Rect(10, 10, 20, 20)}, 0);
        REQUIRE(r.size() == 2);
        CHECK(Area(r[0].contour) == doctest::Approx(900));
        REQUIRE(r[0].islands.size() == 1);
        // The negative area shows that the island runs clockwise, against its contour.
        CHECK(Area(r[0].islands[0]) == doctest::Approx(-400));
        CHECK(Area(r[1].contour) == doctest::Approx(100));
        CHECK(r[1].islands.empty());
        for (const region& g : r) {
            // Contours and islands must be closed by an exact repeat of the first point.
            CHECK(g.contour[0] == g.contour[g.contour.Size() - 1]);
            for (const CPolyline2d& i : g.islands)
                CHECK(i[0] == i[i.Size() - 1]);
        }
    }
    SUBCASE("overlapping rings: even-odd with keepOverlaps, united without")
    {
        const std::vector<CPolyline> two{Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)};
        const auto kept = regions(two, 1);
        REQUIRE(kept.size() == 2);
        // Even-odd leaves out the 5 by 5 overlap altogether, so two L shapes remain with 100 + 100
        // - 2·25 = 150 between them.
        CHECK(Area(kept[0].contour) + Area(kept[1].contour) == doctest::Approx(150));
        const auto united = regions(two, 0);
        REQUIRE(united.size() == 1);
        CHECK(Area(united[0].contour) == doctest::Approx(175));
        CHECK(united[0].islands.empty());
    }
    SUBCASE("a ring below tolerance squared survives whole; small pieces of a split ring do not")
    {
        // A triangle 0.11 high, about 0.007 mm², under 0.1² but too wide for the simplification.
        const auto small = regions({Ring({{0, 0}, {0.127, 0}, {0.0635, 0.11}})}, 0, 0.1);
        REQUIRE(small.size() == 1);
        CHECK(Area(small[0].contour) == doctest::Approx(0.127 * 0.11 / 2).epsilon(0.05));
        // A bow tie: a big lobe and a lobe of 0.005 mm², split where the ring crosses itself.
        const CPolyline bow = Ring({{0, 0}, {10, 10}, {10, 0}, {-0.1, 0.1}, {-0.1, 0}});
        const auto split = regions({bow}, 0, 0.1);
        REQUIRE(split.size() == 1);
        // The ring crosses itself near (0.098, 0.098), which leaves the big lobe about 49.5.
        // Approx allows 0.01·(1 + 50) = 0.51 around 50.
        CHECK(Area(split[0].contour) == doctest::Approx(50).epsilon(0.01));
        // Both lobes above the limit: both stay.
        const CPolyline bow2 = Ring({{0, 0}, {10, 10}, {10, 0}, {-3, 3}, {-3, 0}});
        // Here the crossing moves to (1.875, 1.875) and the smaller lobe grows to about 10 mm²,
        // far above the limit of 0.01.
        CHECK(regions({bow2}, 0, 0.1).size() == 2);
    }
    SUBCASE("the 2D form gives the same regions")
    {
        const CPolyline2d a(Rect(0, 0, 30, 30)), b(Rect(5, 5, 25, 25));
        const auto r = pocket_sort::BuildRegions(std::vector<CPolyline2d>{a, b}, 0,
                                                 std::make_shared<vx::progress>(), 0.005);
        REQUIRE(r.size() == 1);
        CHECK(r[0].islands.size() == 1);
    }
    SUBCASE("nothing in, nothing out")
    {
        CHECK(regions({}, 0).empty());
    }
}

TEST_CASE("BuildRegions: the lens of two overlapping disks is an island where its corner rounded across")
{
    // Two disks of a seeded draw. Their even-odd fill is the union's outline with the lens as a
    // hole touching it at the two crossings; rounded to whole units, one lens vertex beside a
    // crossing lies 0.05 units outside the outline. That vertex once left the nesting undecided:
    // the lens came back a hole without a parent, and the region lost its island (a pocket would
    // have cleared the lens).
    const std::vector<CPolyline> disks = {
        DiskRing(66.80170293291137, 7.747870552058948, 8.802495778893386, 0.9622299681930482, true),
        DiskRing(67.11200189572831, 10.45483705864691, 7.849371291139914, 0.0805580099580619, true)};
    vx::clip::Paths rings;
    for (const CPolyline& d : disks)
        rings.push_back(vx::clip::ToPath(d));
    const vx::clip::FlaggedPaths tree = vx::clip::BooleanTree(vx::clip::ClipType::Xor, rings, {});
    REQUIRE(tree.paths.size() == 2);
    for (std::size_t k = 0; k < tree.paths.size(); ++k) {
        CAPTURE(k);
        // A path is a hole exactly when it has a parent; an outer path carries a negative parent
        // index.
        CHECK(tree.holes[k] == (tree.parents[k] >= 0));
    }

    // The 1 keeps the overlap of the disks, so the lens becomes an island instead of vanishing in
    // a union.
    const std::vector<region> regions =
        pocket_sort::BuildRegions(disks, 1, std::make_shared<vx::progress>(), 0.005);
    REQUIRE(regions.size() == 1);
    REQUIRE(regions[0].islands.size() == 1);
    // Path coordinates are whole units of 0.001 mm, so an area in square units is multiplied by
    // 1e-6. The absolute value makes the direction of the pieces irrelevant.
    double lens = 0; // mm2
    for (const vx::clip::Path& p :
         vx::clip::Boolean(vx::clip::ClipType::Intersection, {rings[0]}, {rings[1]}))
        lens += std::fabs(vx::clip::Area(p)) * 1e-6;
    // Pinning the lens to a number keeps the next check from passing when both sides have gone
    // wrong together.
    CHECK(lens == doctest::Approx(169.94).epsilon(1e-3));
    CHECK(std::fabs(Area(regions[0].islands[0])) == doctest::Approx(lens).epsilon(1e-3));
}

TEST_CASE("MergeOverlapping and BuildRegions against shapely on random rings" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    // The text collects the groups of all rounds, so Python and shapely are started just once.
    std::string text;
    int sets = 0;
    for (int round = 0; round < 4; ++round) {
        const std::vector<CPolyline> input = RandomDisks(rng, 20, 100);
        std::vector<CPolyline> merged = input;
        MergeOverlapping(merged, std::make_shared<vx::progress>());
        for (const CPolyline& r : merged)
            CHECK(Area(r) > 0);
        // The regions are built from the untouched input, not from the merged rings, because the
        // script compares them with the even-odd fill of that input.
        const std::vector<region> regions =
            pocket_sort::BuildRegions(input, 1, std::make_shared<vx::progress>(), 0.005);

        std::vector<evenodd::Ring> in, out, regionRings;
        for (const CPolyline& r : input)
            in.push_back(ToRing(r));
        for (const CPolyline& r : merged)
            out.push_back(ToRing(r));
        // The script finds its data by these names: "in0", "out0", "reg0_0". It sorts sets by the
        // number after "in", and the underscore keeps the regions of set 1 apart from those of a
        // set 10.
        const std::string n = std::to_string(sets++);
        evenodd::AppendGroup(text, "in" + n, in);
        evenodd::AppendGroup(text, "out" + n, out);
        for (std::size_t k = 0; k < regions.size(); ++k) {
            // The contour has to come first, since the script takes the first ring of a region as
            // the outer one and cuts the others out of it.
            std::vector<evenodd::Ring> rs{ToRing(regions[k].contour)};
            for (const CPolyline2d& i : regions[k].islands)
                rs.push_back(ToRing(i));
            evenodd::AppendGroup(text, "reg" + n + "_" + std::to_string(k), rs);
        }
    }
    // For every set: the merged rings against the union's outer boundaries (rings apart or
    // touching, the same covered area, a union without holes and one ring per outer boundary),
    // and the regions against the even-odd fill of the input (same area, no overlaps, every
    // island inside its own contour).
    const std::string script = std::string(evenodd::kPrelude) + R"PY(
from shapely.geometry import Polygon
from shapely.ops import unary_union
def parts(g):
    return list(g.geoms) if hasattr(g, 'geoms') else ([g] if not g.is_empty else [])
sets = sorted({k[2:] for k in G if k.startswith('in')}, key=int)
for s in sets:
    ins = [Polygon(r) for r in G['in' + s]]
    outs = [Polygon(r) for r in G.get('out' + s, [])]
    U = unary_union(ins)
    bad = 0
    for i in range(len(outs)):
        for j in range(i + 1, len(outs)):
            a, b = outs[i], outs[j]
            if a.intersection(b).area > 1e-6 and not (a.buffer(1e-6).contains(b) or b.buffer(1e-6).contains(a)):
                bad += 1
    top = [a for a in outs if not any(b is not a and b.buffer(1e-6).contains(a) for b in outs)]
    holes = sum(len(p.interiors) for p in parts(U))
    cover = unary_union(outs).symmetric_difference(U).area
    count_ok = holes == 0 and len(top) == len(parts(U))
    E = evenodd(G['in' + s])
    regs = []
    # Every island inside its own contour, every region a valid polygon with a hole per island. An
    # island touching its contour where two rings cross can have a corner rounded across it, by up
    # to two grid units.
    match = True
    for k in sorted(k for k in G if k.startswith('reg' + s + '_')):
        rings = G[k]
        outer = Polygon(rings[0])
        match = match and all(outer.buffer(0.002).contains(Polygon(r)) for r in rings[1:])
        regs.append(outer.difference(unary_union([Polygon(r) for r in rings[1:]])) if rings[1:] else outer)
    rcover = unary_union(regs).symmetric_difference(E).area if regs else E.area
    roverlap = sum(regs[i].intersection(regs[j]).area for i in range(len(regs)) for j in range(i + 1, len(regs)))
    # Truncation to the 0.001 grid moves every edge by up to 0.0015 mm.
    perim = sum(Polygon(r).length for r in G['in' + s])
    print(s, bad, '%.6f' % (cover / perim), int(count_ok), '%.6f' % (rcover / perim), '%.6f' % roverlap, int(match), len(parts(U)), len(regs))
)PY";
    const auto r = tsupport::RunPython(script, {}, text);
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream lines(r.out);
    int checked = 0;
    std::string s;
    int bad = 0, countOk = 0, match = 0, outers = 0, regionCount = 0;
    double cover = 0, rcover = 0, roverlap = 0;
    // The nine values are read in the order the script prints them, so a change to its print line
    // has to be made here too.
    while (lines >> s >> bad >> cover >> countOk >> rcover >> roverlap >> match >> outers >> regionCount) {
        CAPTURE(s);
        CAPTURE(outers);
        CAPTURE(regionCount);
        CHECK(bad == 0);
        // The differing area has been divided by the total perimeter, so this is an average edge
        // shift in mm, held to what cutting to the grid can cause.
        CHECK(cover < 0.0015);
        CHECK(countOk == 1);
        CHECK(rcover < 0.0015);
        CHECK(roverlap < 1e-6);
        CHECK(match == 1);
        ++checked;
    }
    // The loop above ends at the first line it cannot read, and without this count missing output
    // would pass unnoticed.
    CHECK(checked == sets);
}
