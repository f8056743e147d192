/*
 * Checks how a set of cuts is put in an order with little travel between them, where a link costs
 * the square of 0.9 times the x distance plus the square of the y distance. Cuts go in with an
 * index, are reordered and sometimes reversed, and come out in elements, where index tells which
 * input cut each one was. The nearest-neighbour step and the whole calculation are compared with
 * plain reference versions, and the slow test with networkx. Later tests cover the static
 * functions that order whole paths and groups, and the flag that stops such a run early.
 */
#include "linker_reference.h"
#include "polyline_fixtures.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/SimpleLinker.h"

#include <doctest/doctest.h>
#include <fmt/format.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

using cam::SimpleLinker;
using Element = SimpleLinker::Element;

namespace {

enum class Kind
{
    Grid,   // points on a small integer grid: many exact ties
    Points, // drill-like points anywhere
    Chains  // short open cuts, V-carve-like
};

// The index of each cut is its place in the input, which lets later tests print an order and look
// for lost cuts.
SimpleLinker Make(std::mt19937_64& rng, std::size_t n, Kind kind, bool allowReverse)
{
    SimpleLinker linker(allowReverse);
    // Both ends are included, so there are 49 grid places; 150 cuts must share some of them and so
    // produce ties.
    std::uniform_int_distribution<int> cell(0, 6);
    std::uniform_real_distribution<double> u(0.0, 100.0), d(-4.0, 4.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (kind == Kind::Grid) {
            const Point2d p(cell(rng), cell(rng));
            linker.Add(p, Point2d(cell(rng), cell(rng)), i);
        } else {
            const Point2d p(u(rng), u(rng));
            // A drill-like cut starts and ends at one point, so its direction makes no difference
            // to the cost; a chain ends at most 4 away on each axis.
            linker.Add(p, kind == Kind::Points ? p : Point2d(p.x + d(rng), p.y + d(rng)), i);
        }
    }
    return linker;
}

// Gives text such as "0 2r 1r ", with a space after the last item too, so expected strings must
// end in one.
std::string Describe(const std::vector<Element>& order)
{
    std::string s;
    for (const Element& e : order)
        s += std::to_string(e.index) + (e.reversed ? "r " : " ");
    return s;
}

// Compares index and direction but not coordinates, as the index already identifies the cut.
void CheckSame(const std::vector<Element>& got, const std::vector<Element>& want)
{
    REQUIRE(got.size() == want.size());
    CHECK_MESSAGE(Describe(got) == Describe(want), "got ", Describe(got), "\nwant ", Describe(want));
}

// Points on the x axis: position 0 holds x = mid, then 0, 1, ... in order without mid. The tour
// from position 0 runs down and jumps back; the one from position 1 sweeps straight through.
SimpleLinker Line(std::size_t n, std::size_t mid)
{
    SimpleLinker linker;
    linker.Add(Point2d(double(mid), 0), Point2d(double(mid), 0), 0);
    // Runs on without a gap when mid is skipped: with mid = 1000, x = 999 gets index 1000 and x =
    // 1001 gets 1001.
    std::uint64_t index = 1;
    for (std::size_t x = 0; x < n; ++x)
        if (x != mid) {
            linker.Add(Point2d(double(x), 0), Point2d(double(x), 0), index++);
        }
    return linker;
}

// Replaces the process-wide default logger for as long as the object lives and puts the old one
// back in the destructor, so one test's capture does not leak into the next.
class CapturedLog
{
public:
    CapturedLog()
        : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)),
          m_previous(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("captured", m_sink);
        // Prints the bare message without time or level, so that the scan pattern can match from
        // the first character.
        logger->set_pattern("%v");
        spdlog::set_default_logger(logger);
    }
    ~CapturedLog() { spdlog::set_default_logger(m_previous); }
    std::vector<std::string> Lines() const { return m_sink->last_formatted(); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

} // namespace

TEST_CASE("SimpleLinker: the nearest-neighbour step chooses as the direct loops do")
{
    auto rng = tsupport::MakeRng();
    struct Case
    {
        std::size_t n;
        Kind kind;
    };
    const Case cases[] = {{1, Kind::Grid},     {2, Kind::Points},  {3, Kind::Chains},  {4, Kind::Grid},
                          {7, Kind::Chains},   {40, Kind::Grid},   {40, Kind::Chains}, {150, Kind::Grid},
                          {100, Kind::Points}, {150, Kind::Chains}};
    for (const Case& c : cases)
        for (bool reverse : {false, true}) {
            CAPTURE(c.n);
            CAPTURE(int(c.kind));
            CAPTURE(reverse);
            SimpleLinker linker = Make(rng, c.n, c.kind, reverse);
            // Must be computed before the next call, which overwrites the elements that both sides
            // start from.
            const std::vector<Element> want = linkref::NearestNeighbour(linker.elements, reverse);
            linker.NearestNeighbour();
            CheckSame(linker.elements, want);
        }

    // Every cut at one place: all costs tie, so nothing may move.
    SimpleLinker same(true);
    for (std::uint64_t i = 0; i < 30; ++i)
        same.Add(Point2d(1, 1), Point2d(1, 1), i);
    same.NearestNeighbour();
    for (std::size_t i = 0; i < 30; ++i)
        CHECK(same.GetIndex(i) == i);
}

TEST_CASE("SimpleLinker: 2000 cuts try every start, 2001 build one tour from the first")
{
    // Position 0 holds x = 1000. Its tour meets a tie between 999 and 1001, takes 999 as the
    // earlier entry, runs down to 0 and then pays 0.81 * 1001², about 811,621, for the jump to
    // 1001.
    SimpleLinker all = Line(2000, 1000);
    all.NearestNeighbour();
    CHECK(all.GetIndex(0) == 1); // the sweep from x = 0
    // The straight sweep has 1999 links of length 1 in x, each costing 0.9² = 0.81.
    CHECK(all.Cost(all.elements) == doctest::Approx(1999 * 0.81));

    // One cut more and the other starts are no longer tried, so the tour with the jump is the
    // expected result.
    SimpleLinker one = Line(2001, 1000);
    const std::vector<Element> want = linkref::Tour(one.elements, 0, false);
    one.NearestNeighbour();
    CHECK(one.GetIndex(0) == 0);
    CheckSame(one.elements, want);
}

TEST_CASE("SimpleLinker: an input order that no tour beats stays")
{
    // In order along a line; the tour from the far end costs the same and must not replace it.
    SimpleLinker linker;
    for (std::uint64_t i = 0; i < 5; ++i)
        linker.Add(Point2d(double(i), 0), Point2d(double(i), 0), i);
    // Both directions cost 4 * 0.81 = 3.24, and the tie must leave the input as it is.
    linker.calculate();
    for (std::size_t i = 0; i < 5; ++i)
        CHECK(linker.GetIndex(i) == i);
}

TEST_CASE("SimpleLinker: ties go to the earlier pool entry and to the forward direction")
{
    const Point2d p(0, 0);
    struct Case
    {
        const char* name;
        std::vector<std::pair<Point2d, Point2d>> cuts; // the first is the start of the tour
        bool reverse;
        const char* want;
    };
    // Costs from (0, 0) decide each row. Both ends at one unit in x and two in y cost 0.81 + 4 =
    // 4.81, a tie that goes forward; against a start at (3, 2), which costs 11.29, the end at (1,
    // 2) wins. In the last row the end at (1, 1) costs 1.81 and beats 4.81, so cut 2 is reversed
    // and leaves at (9, 9), exactly where cut 1 ends, which reverses that one as well.
    const Case cases[] = {
        {"left before right", {{p, p}, {{-1, 0}, {-1, 0}}, {{1, 0}, {1, 0}}}, false, "0 1 2 "},
        {"right before left", {{p, p}, {{1, 0}, {1, 0}}, {{-1, 0}, {-1, 0}}}, false, "0 1 2 "},
        {"both ends equally far: forward", {{p, p}, {{-1, 2}, {1, 2}}}, true, "0 1 "},
        {"both ends equally far, other way: forward", {{p, p}, {{1, 2}, {-1, 2}}}, true, "0 1 "},
        {"end nearer: reversed", {{p, p}, {{3, 2}, {1, 2}}}, true, "0 1r "},
        {"end nearer but reversal not allowed", {{p, p}, {{3, 2}, {1, 2}}}, false, "0 1 "},
        {"a reversal only equal to an earlier cut loses",
         {{p, p}, {{1, 2}, {9, 9}}, {{9, 9}, {1, 2}}},
         true,
         "0 1 2 "},
        {"a strictly nearer reversal wins over an earlier cut",
         {{p, p}, {{1, 2}, {9, 9}}, {{9, 9}, {1, 1}}},
         true,
         "0 2r 1r "},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        SimpleLinker linker(c.reverse);
        for (std::size_t i = 0; i < c.cuts.size(); ++i)
            linker.Add(c.cuts[i].first, c.cuts[i].second, i);
        CHECK(Describe(linker.NearestTour(0)) == c.want);
        // The reference reads the same elements afterwards, so this relies on NearestTour
        // returning its order without changing them.
        CHECK(Describe(linkref::Tour(linker.elements, 0, c.reverse)) == c.want);
    }
}

TEST_CASE("SimpleLinker: calculate draws as the direct loops do after srand(seed), and logs from 4 cuts on")
{
    auto rng = tsupport::MakeRng();
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 12, 20})
        for (bool reverse : {false, true}) {
            CAPTURE(n);
            CAPTURE(reverse);
            SimpleLinker linker = Make(rng, n, n % 2 ? Kind::Chains : Kind::Grid, reverse);
            const std::vector<Element> input = linker.elements;
            const unsigned seed = static_cast<unsigned>(rng());
            // The reference draws from the process's generator, so it has to run straight after
            // this seeding; the linker gets the same number through its own seed field.
            std::srand(seed);
            const std::vector<Element> want = linkref::Calculate(input, reverse);
            // Created after the reference has run and destroyed with each round, so it holds
            // messages from this one calculate call.
            CapturedLog log;
            linker.seed = seed;
            // The linker's draws are its own: the process's are somewhere else.
            std::srand(seed + 1);
            linker.calculate();
            CheckSame(linker.elements, want);
            const auto lines = log.Lines();
            if (n < 4) {
                CHECK(lines.empty());
            } else {
                REQUIRE(lines.size() == 1);
                int count = -1;
                double simple = -1, genetic = -1;
                char tail[8] = {};
                // Four conversions must succeed, as for "cam::SimpleLinker::calculate(12) - 95.0%
                // (Simple) 90.1%(GA)". The width of 7 leaves room in tail for the closing null,
                // and reading stops before the line end.
                CHECK(std::sscanf(lines[0].c_str(),
                                  "cam::SimpleLinker::calculate(%d) - %lf%% (Simple) %lf%%(GA%7s", &count,
                                  &simple, &genetic, tail) == 4);
                CHECK(count == int(n));
                CHECK(std::string(tail) == ")");
                // The scan accepts any number of decimals; writing the values again with one
                // decimal and finding that text shows that the message has exactly one.
                CHECK(lines[0].find(fmt::format("{:.1f}% (Simple) {:.1f}%(GA)", simple, genetic)) !=
                      std::string::npos);
            }
            if (!reverse)
                for (const Element& e : linker.elements)
                    CHECK_FALSE(e.reversed);
        }
}

TEST_CASE("SimpleLinker: linkers on four threads at once link as one alone does")
{
    auto rng = tsupport::MakeRng();
    const SimpleLinker input = Make(rng, 60, Kind::Chains, true);
    // This single run is the yardstick; the threads start from the same input, which they just
    // read and copy.
    SimpleLinker alone = input;
    alone.calculate();
    std::vector<SimpleLinker> linkers(4, input);
    std::vector<std::thread> threads;
    // Each thread writes to its own element of linkers, and the vector keeps its size while they
    // run, so the captured reference stays valid.
    for (SimpleLinker& linker : linkers)
        threads.emplace_back([&linker, &input] {
            // Another user of the process's draws between and during the runs.
            for (int i = 0; i < 3; ++i) {
                // Disturbs the process's generator on purpose: a linker that drew from it would
                // give results that depend on how the threads interleave.
                std::srand(unsigned(i));
                SimpleLinker again = input;
                again.calculate();
                // The next round overwrites this, so the result of the third run is the one
                // compared.
                linker.elements = again.elements;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const SimpleLinker& linker : linkers)
        CheckSame(linker.elements, alone.elements);
}

TEST_CASE(
    "SimpleLinker: the result never costs more than the input, the genetic step never more than its start")
{
    auto rng = tsupport::MakeRng();
    for (Kind kind : {Kind::Points, Kind::Chains, Kind::Grid})
        for (std::size_t n : {5, 30, 80})
            for (bool reverse : {false, true}) {
                CAPTURE(int(kind));
                CAPTURE(n);
                CAPTURE(reverse);
                SimpleLinker linker = Make(rng, n, kind, reverse);
                // Taken before any step, since both steps work in place on elements and the
                // starting cost would be lost.
                const double input = linker.Cost(linker.elements);
                linker.NearestNeighbour();
                const double nearest = linker.Cost(linker.elements);
                // Compared without a tolerance: when nothing cheaper is found the order stays the
                // same, and so does its cost to the last bit.
                CHECK(nearest <= input);
                linker.Genetic();
                // The genetic step starts from the nearest-neighbour order and must keep it when
                // its own search finds nothing better.
                CHECK(linker.Cost(linker.elements) <= nearest);
                // Marks the input places that come back; one still false at the end means that a
                // cut was lost on the way.
                std::vector<bool> seen(n, false);
                for (const Element& e : linker.elements)
                    seen[e.index] = true;
                CHECK(std::find(seen.begin(), seen.end(), false) == seen.end());
            }
}

TEST_CASE("SimpleLinker: close to networkx's tour under the same cost" * doctest::test_suite("slow"))
{
    // networkx works on the weighted graph of link costs; a tour through every cut less its
    // dearest link is an open order like ours.
    const char* script = R"PY(
import sys, networkx as nx
from networkx.algorithms import approximation as ap
lines = sys.stdin.read().split('\n')
n = int(lines[0])
cuts = [tuple(map(float, l.split())) for l in lines[1:1 + n]]
G = nx.DiGraph()
for i, a in enumerate(cuts):
    for j, b in enumerate(cuts):
        if i != j:
            dx, dy = 0.9 * (b[0] - a[2]), b[1] - a[3]
            G.add_edge(i, j, weight=dx * dx + dy * dy)
def path_cost(cycle):
    w = [G[cycle[k]][cycle[k + 1]]['weight'] for k in range(len(cycle) - 1)]
    return sum(w) - max(w)
greedy = ap.greedy_tsp(G, weight='weight')
best = path_cost(greedy)
sa = ap.simulated_annealing_tsp(G, greedy, weight='weight', seed=7, max_iterations=60, N_inner=300)
best = min(best, path_cost(sa))
print(repr(best))
)PY";
    auto rng = tsupport::MakeRng();
    for (Kind kind : {Kind::Points, Kind::Chains}) {
        CAPTURE(int(kind));
        // Reversal is off because the graph has no edges for reversed cuts, and the two costs
        // would not be comparable.
        SimpleLinker linker = Make(rng, 60, kind, false);
        std::string input = "60\n";
        char buf[160];
        for (const Element& e : linker.elements) {
            // Seventeen significant digits carry a double through text unchanged, so both programs
            // work on the same coordinates.
            std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g\n", e.start.x, e.start.y, e.end.x,
                          e.end.y);
            input += buf;
        }
        const auto r = tsupport::RunPython(script, {}, input);
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
        const double theirs = std::stod(r.out);
        linker.calculate();
        const double ours = linker.Cost(linker.elements);
        MESSAGE("linker ", ours, " networkx ", theirs);
        // The linker may be better by any amount but at most 5 per cent worse, as both are
        // approximate searches.
        CHECK(ours <= theirs * 1.05);
    }
}

TEST_CASE("SimpleLinker: OrderExhaustive finds the cheapest order of up to 7 cuts")
{
    // The places 0 to 6 in mixed order, so the input itself is not the answer for most sizes.
    const double xs[] = {3, 0, 6, 1, 5, 2, 4};
    for (std::size_t n : {0, 1, 2, 5, 7, 8}) {
        CAPTURE(n);
        SimpleLinker linker;
        // An eighth cut reuses the first place shifted by 10, so it lands at 13 and does not
        // coincide with another.
        for (std::size_t i = 0; i < n; ++i)
            linker.Add(Point2d(xs[i % 7] + (i >= 7 ? 10 : 0), 0), Point2d(xs[i % 7] + (i >= 7 ? 10 : 0), 0),
                       i);
        const std::vector<Element> before = linker.elements;
        // Eight cuts are beyond the limit: the call returns false and must leave the order alone.
        // None or one returns true with nothing to move.
        CHECK(linker.OrderExhaustive() == (n < 8));
        if (n >= 2 && n < 8) {
            std::vector<double> sorted(xs, xs + n);
            std::sort(sorted.begin(), sorted.end());
            double best = 0;
            // For five cuts the sorted places are 0, 1, 3, 5, 6 with gaps 1, 2, 2, 1, so best is
            // 0.81 * (1 + 4 + 4 + 1) = 8.1.
            for (std::size_t i = 1; i < n; ++i)
                best += 0.81 * (sorted[i] - sorted[i - 1]) * (sorted[i] - sorted[i - 1]);
            // Along a line the cheapest order walks it from one end to the other.
            CHECK(linker.Cost(linker.elements) == doctest::Approx(best));
        } else {
            CheckSame(linker.elements, before);
        }
    }
}

namespace {

// Puts the points at height 1, so a test can see that z survives a reversal.
CPolyline Path3(std::initializer_list<Point2d> points)
{
    return MakePolyline(points, 1.0);
}

CPolyline2d Path2(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.AddPoint(q);
    return p;
}

// Writes the whole part of each path's first x, or a dash for a path without points, which must
// not be indexed. Reversing a path changes its number, so the text shows both order and direction.
template <class P> std::string Firsts(const std::vector<P>& paths)
{
    std::string s;
    for (const P& p : paths)
        s += p.Size() == 0 ? std::string("- ") : std::to_string(int(p[0].x)) + " ";
    return s;
}

template <class P> std::string GroupFirsts(const std::vector<std::vector<P>>& groups)
{
    std::string s;
    for (const auto& g : groups)
        s += "[" + Firsts(g) + "]";
    return s;
}

} // namespace

TEST_CASE("SimpleLinker: ordering operations on paths")
{
    // b ends just before a starts; c ends just past a's end, so after c the reversed a is nearest.
    const CPolyline a = Path3({{0, 0}, {10, 0}}), b = Path3({{20, 0}, {-1, 0}}),
                    c = Path3({{20, 0}, {11, 0}}), none;

    SUBCASE("open paths: empties dropped from two paths on, never reversed")
    {
        std::vector<CPolyline> paths{a, none};
        SimpleLinker::OrderOpenPaths(paths);
        CHECK(Firsts(paths) == "0 ");
        paths = {none};
        SimpleLinker::OrderOpenPaths(paths);
        CHECK(paths.size() == 1);
        // From a's end at 10 to b's start at 20 costs 81, while from b's end at -1 to a's start at
        // 0 costs 0.81, so b goes first.
        paths = {none, a, none, b};
        SimpleLinker::OrderOpenPaths(paths);
        CHECK(Firsts(paths) == "20 0 ");
        CHECK(paths[1][0].x == 0); // a kept its direction
    }
    SUBCASE("open paths reversible: reversed where cheaper, pointless paths last")
    {
        // From c's end at 11, a reversed starts at 10 and costs 0.81; a forward would start at 0
        // and cost 98.01. The empty path is kept here and moves to the end.
        std::vector<CPolyline> paths{a, none, c};
        SimpleLinker::OrderOpenPathsReversible(paths);
        REQUIRE(paths.size() == 3);
        CHECK(Firsts(paths) == "20 10 - ");
        CHECK(paths[1][1].x == 0);
        CHECK(paths[1][0].z == 1.0);
    }
    SUBCASE("points: a lone empty path and one-point paths")
    {
        // Points at 0, 1, 5 and 9 have gaps 1, 4, 4, so either sweep costs 0.81 * 33 = 26.73.
        std::vector<CPolyline2d> pts{Path2({{5, 0}}), CPolyline2d(), Path2({{0, 0}}), Path2({{1, 0}}),
                                     Path2({{9, 0}})};
        SimpleLinker::OrderPoints(pts);
        // Either sweep: the two directions cost the same up to rounding.
        CHECK((Firsts(pts) == "0 1 5 9 - " || Firsts(pts) == "9 5 1 0 - "));
        // A list with nothing to order keeps its one empty path.
        std::vector<CPolyline2d> empty{CPolyline2d()};
        SimpleLinker::OrderPoints(empty);
        CHECK(empty.size() == 1);
        std::vector<CPolyline2d> rev{Path2({{0, 0}, {10, 0}}), Path2({{20, 0}, {11, 0}})};
        SimpleLinker::OrderPointsReversible(rev);
        CHECK(Firsts(rev) == "20 10 ");
        // Same cuts as above without reversal: from 10 to 20 costs 81 and from 11 to 0 costs
        // 98.01, so the input order stays.
        std::vector<CPolyline2d> fixed{Path2({{0, 0}, {10, 0}}), Path2({{20, 0}, {11, 0}})};
        SimpleLinker::OrderPoints(fixed);
        CHECK(Firsts(fixed) == "0 20 ");
    }
    SUBCASE("groups stay together and in order; empty groups dropped even when one remains")
    {
        // Putting b first would be cheaper, but the order inside a group is fixed and must stay a,
        // b.
        std::vector<std::vector<CPolyline>> groups{{}, {a, b}};
        SimpleLinker::OrderClosedPaths(groups);
        CHECK(GroupFirsts(groups) == "[0 20 ]");
        // Group ends come from the first and last paths that hold points.
        groups = {{Path3({{50, 0}, {52, 0}})},
                  {none, Path3({{40, 0}, {30, 0}}), none},
                  {none},
                  {Path3({{29, 0}, {10, 0}})}};
        SimpleLinker::OrderClosedPaths(groups);
        // The first group leaves at 52 and the second enters at 40 and leaves at 30, next to the
        // third at 29, although it begins and ends with an empty path. A group that holds nothing
        // but an empty path is not an empty group: it is kept and goes last.
        CHECK(GroupFirsts(groups) == "[50 ][- 40 - ][29 ][- ]");
        std::vector<std::vector<CPolyline2d>> regions{{}, {}, {Path2({{1, 1}, {2, 2}})}};
        SimpleLinker::OrderRegions(regions);
        CHECK(GroupFirsts(regions) == "[1 ]");
        // The group of two is entered at 0 and left at 1, so the links run 1 to 2 and 2 to 9, for
        // 0.81 * (1 + 49) = 40.5.
        regions = {{Path2({{9, 0}})}, {}, {Path2({{0, 0}}), Path2({{1, 0}})}, {Path2({{2, 0}})}};
        SimpleLinker::OrderRegions(regions);
        CHECK(GroupFirsts(regions) == "[0 1 ][2 ][9 ]");
    }
}

TEST_CASE("SimpleLinker: a cancel cuts the point ordering short and keeps every point once")
{
    // 300 points scattered over a square, in a fixed pseudo-random order.
    std::vector<CPolyline2d> input;
    std::mt19937 draws(7);
    std::uniform_real_distribution<double> coordinate(0.0, 500.0);
    for (int i = 0; i < 300; ++i)
        input.push_back(Path2({{coordinate(draws), coordinate(draws)}}));
    // Sums plain distances, not the linker's weighted squares, so it judges the order
    // independently of the cost being minimised.
    auto travel = [](const std::vector<CPolyline2d>& points) {
        double sum = 0.0;
        for (std::size_t i = 1; i < points.size(); ++i)
            sum += points[i - 1][0].Distance(points[i][0]);
        return sum;
    };
    // Takes its argument by value because it sorts it, leaving the caller's order as it was for
    // the travel checks. Both lists are sorted by x and then y, so equal sets line up pair by
    // pair.
    auto sameSet = [&](std::vector<CPolyline2d> points) {
        auto key = [](const CPolyline2d& p) { return std::make_pair(p[0].x, p[0].y); };
        auto less = [&](const CPolyline2d& a, const CPolyline2d& b) { return key(a) < key(b); };
        std::vector<CPolyline2d> sorted = input;
        std::sort(points.begin(), points.end(), less);
        std::sort(sorted.begin(), sorted.end(), less);
        for (std::size_t i = 0; i < points.size(); ++i)
            if (key(points[i]) != key(sorted[i]))
                return false;
        return points.size() == sorted.size();
    };

    std::vector<CPolyline2d> plain = input;
    // Called without a flag, this run is the baseline for both the watched and the stopped one.
    SimpleLinker::OrderPoints(plain);

    // A flag nobody kills changes nothing, and each look at it shows as activity.
    auto live = std::make_shared<vx::kill_flag_t>();
    std::vector<CPolyline2d> watched = input;
    SimpleLinker::OrderPoints(watched, live);
    // Exact equality is meant: the same order adds the same numbers in the same sequence.
    CHECK(travel(watched) == travel(plain));
    CHECK(live->TakeActivity());

    // Killed before it starts: no tour search and no generation runs, every point is kept, and
    // the order is worse than the one the whole search finds.
    auto killed = std::make_shared<vx::kill_flag_t>();
    // Set before the call, so the outcome does not depend on timing as it would with a cancel from
    // another thread.
    killed->killed.store(true);
    std::vector<CPolyline2d> stopped = input;
    SimpleLinker::OrderPoints(stopped, killed);
    CHECK(sameSet(stopped));
    CHECK(travel(stopped) > travel(plain));
    // Even a stopped run must beat the scattered input, so some ordering still takes place after
    // the cancel.
    CHECK(travel(stopped) < travel(input));
    CHECK(killed->TakeActivity());
}
