/*
 * Checks how selected elements are turned into nest items. The cases build vectors with the
 * helpers of nesttests.h, pass them to prepareNestInput and compare the items as text or by their
 * fields. The last case follows the items further, through their box areas to the length of the
 * bin, and tries the tolerance and the rotation count alone. It all runs without a window or a
 * document.
 */
#include "nesttests.h"

#include "commands/nest/CmdNest.h"
#include "commands/nest/NestInput.h"

#include "base/threads/progress.h"
#include "cad2d/text/TextGeometry.h"

#include <QFont>
#include <QTransform>

#include <doctest/doctest.h>

#include <cmath>
#include <set>

using namespace nesttests;

namespace {

using ElementList = QVector<std::shared_ptr<DocElementEx>>;

// Ties the return value to the list as well: true must mean at least one item, and false an empty
// list.
QString prepared(const ElementList& elements, bool holes)
{
    NestItems items;
    const bool any = prepareNestInput(elements, items, holes, nullptr, 0.1);
    CHECK(any == !items.empty());
    return describe(items);
}

} // namespace

// With holes on, depth decides the role: in A > B > C, B is a hole of A and C, lying in that hole,
// is an item of its own. With holes off, whatever lies inside the outermost vector travels with
// it. Items and passengers keep the order of the selection.
TEST_CASE("the selection's closed vectors become items with their holes or passengers")
{
    const auto outer = rect("A", 0, 0, 100, 100);
    const auto middle = rect("B", 10, 10, 80, 80);
    const auto small = rect("C", 30, 30, 40, 40);
    // Shares the corner (0, 0) and parts of two edges with A, and still counts as inside it.
    const auto touching = rect("T", 0, 0, 50, 50);
    const auto same = rect("S", 0, 0, 100, 100);
    const auto other = rect("D", 200, 0, 50, 50);
    // Starts at x = 150, past A's right edge at 100, and crosses D, which spans 200 to 250. The
    // next line starts at -10 and so crosses both, which attaches it to both.
    const auto across = line("L", {150, 25}, {300, 25});
    const auto throughBoth = line("L", {-10, 25}, {300, 25});
    const auto inHole = line("L", {40, 50}, {60, 50});
    const auto away = line("L", {-10, -10}, {300, -20});

    struct Case
    {
        const char* name;
        ElementList elements;
        const char* withHoles;
        const char* withoutHoles;
    };
    const Case cases[] = {
        {"ring", {outer, middle}, "A(B|)", "A(|B)"},
        {"three nested squares", {outer, middle, small}, "A(B|) C(|)", "A(|B C)"},
        {"three nested squares listed inside out", {small, middle, outer}, "C(|) A(B|)", "A(|C B)"},
        {"two equal squares on top of each other", {outer, same}, "A(|) S(|)", "A(|) S(|)"},
        {"an inner square touching its container", {outer, touching}, "A(T|)", "A(|T)"},
        {"a line across two parts", {outer, throughBoth, other}, "A(|L) D(|L)", "A(|L) D(|L)"},
        {"a line inside a hole", {outer, middle, inHole}, "A(B|)", "A(|B L)"},
        {"a line away from every part", {outer, away, other}, "A(|) D(|)", "A(|) D(|)"},
        {"a line over one part only", {outer, across, other}, "A(|) D(|L)", "A(|) D(|L)"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(prepared(c.elements, true) == c.withHoles);
        CHECK(prepared(c.elements, false) == c.withoutHoles);
    }
}

TEST_CASE("closed paths are made counter-clockwise and cleaned, in thousandths of a millimetre")
{
    NestItems items;
    // Clockwise: reversed before its area counts.
    const auto clockwise =
        polyline("W", {{-0.0625, 0}, {-0.0625, 10}, {20.0625, 10}, {20.0625, 0}, {-0.0625, 0}});
    REQUIRE(prepareNestInput({clockwise}, items, true, nullptr, 0.0));
    REQUIRE(items.size() == 1);
    CHECK(micronest::signedArea(items[0].intPath) > 0);
    // Halves round away from zero.
    std::set<std::int64_t> xs;
    for (const auto& p : items[0].intPath)
        xs.insert(p.X);
    // -0.0625 mm is -62.5 thousandths and becomes -63; 20.0625 mm is 20062.5 and becomes 20063.
    // Sixteenths are exact in binary, so these are true halves.
    CHECK(xs == std::set<std::int64_t>{-63, 20063});
    CHECK(items[0].closed);
    // The preparation leaves the box area at zero; computeBoxAreas fills it in.
    CHECK(items[0].boxArea == 0.0);

    // A figure-eight keeps the first path of its union: one lobe.
    const auto eight = polyline("E", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}});
    REQUIRE(prepareNestInput({eight}, items, true, nullptr, 0.0));
    REQUIRE(items.size() == 1);
    // The strokes cross at (5, 5), so a lobe is a triangle of base 10 and height 5: 25 square
    // millimetres, or 25e6 square thousandths.
    CHECK(std::fabs(micronest::signedArea(items[0].intPath)) == doctest::Approx(25e6));
    CHECK(micronest::signedArea(items[0].intPath) > 0);
}

TEST_CASE("elements of several paths and open vectors alone yield no item")
{
    const auto text = DocElementEx::create(
        "X", TextGeometry::create(QTransform::fromTranslate(0, 0), "HI", QFont("Roboto"), 10, 0));
    // The case proves nothing unless the text really has several paths.
    REQUIRE(text->geometry()->pathCount() > 1);
    NestItems items;
    CHECK_FALSE(prepareNestInput({text, line("L", {0, 0}, {10, 10})}, items, true, nullptr, 0.1));
    CHECK(items.empty());
    CHECK(prepared({text, rect("A", 0, 0, 10, 10)}, true) == "A(|)");
    CHECK(prepared({text, rect("A", 0, 0, 10, 10)}, false) == "A(|)");
}

TEST_CASE("a killed progress ends the containment search with no items")
{
    auto progress = std::make_shared<vx::progress>();
    progress->Kill();
    NestItems items;
    // Filled beforehand, so that the empty list below shows that old items are dropped too.
    items.resize(2);
    CHECK_FALSE(
        prepareNestInput({rect("A", 0, 0, 100, 100), rect("B", 10, 10, 10, 10)}, items, true, progress, 0.1));
    CHECK(items.empty());
    // A live node changes nothing.
    CHECK(prepareNestInput({rect("A", 0, 0, 100, 100), rect("B", 10, 10, 10, 10)}, items, true,
                           std::make_shared<vx::progress>(), 0.1));
    CHECK(describe(items) == "A(B|)");
}

TEST_CASE("box areas over the turns, the bin's length and the engine's tolerance")
{
    NestItems items;
    REQUIRE(prepareNestInput({rect("A", 0, 0, 10, 20)}, items, true, nullptr, 0.1));
    computeBoxAreas(items, 4);
    CHECK(items[0].boxArea == doctest::Approx(200).epsilon(1e-9));
    computeBoxAreas(items, 8);
    // Eight turns include 45 degrees, where the box is a square of side (10 + 20) / sqrt(2), so
    // its area is 900 / 2 = 450. The largest box over the turns counts, not their mean.
    CHECK(items[0].boxArea == doctest::Approx(450).epsilon(1e-9));
    computeBoxAreas(items, 0);
    CHECK(items[0].boxArea == 0.0);

    NestItems boxes(2);
    const auto length = [&boxes](double a, double b) {
        boxes[0].boxArea = a;
        boxes[1].boxArea = b;
        return CmdNest::binLength(600, 300, boxes);
    };
    // The summed box areas are divided by the 600 side: 360000 / 600 = 600. The result doesn't
    // fall below the stock's 300: 181200 gives 302, but 179000 would give 298.3 and stays at 300.
    CHECK(length(200000, 160000) == doctest::Approx(600)); // 0.36 m^2
    CHECK(length(60000, 40000) == doctest::Approx(300));   // 0.1 m^2
    // Either side of the stock's own 0.18 m^2.
    CHECK(length(100000, 81200) == doctest::Approx(302));
    CHECK(length(100000, 79000) == doctest::Approx(300));

    // A hundredth of the argument, but at least 0.1.
    CHECK(CmdNest::toleranceFor(20) == doctest::Approx(0.2));
    CHECK(CmdNest::toleranceFor(10) == doctest::Approx(0.1));
    CHECK(CmdNest::toleranceFor(5) == doctest::Approx(0.1));
    CHECK(CmdNest::toleranceFor(11) == doctest::Approx(0.11));

    CHECK(CmdNest::rotationCount(0) == 1);
    CHECK(CmdNest::rotationCount(1) == 2);
    CHECK(CmdNest::rotationCount(2) == 4);
    CHECK(CmdNest::rotationCount(3) == 8);
}
