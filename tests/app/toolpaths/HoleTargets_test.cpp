/*
 * Feeds several toolpath kinds depths and stepdowns they can't cut with, on one 20 mm square, and
 * checks the error as well as what gets written. Each table row builds a fresh toolpath, so no
 * error state carries over from one row to the next. A row goes through the setters, then
 * calculate(), then output(); the error is read from the toolpath after calculate(), and the
 * recorded moves show whether anything came out.
 */
#include "hole_fixture.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <functional>

using fixture::metricContext;
using fixture::TestDocument;

TEST_CASE("a depth that evaluates to infinity or NaN fails the calculation of every depth-taking kind")
{
    // Before, Facing and Drilling took an infinite depth as a billion levels or pecks and hung in
    // the time estimate; a NaN depth reached the moves as Z.
    TestDocument doc;
    doc.addSquare("sq", 0, 0, 20);
    struct Kind
    {
        const char* name;
        std::function<std::shared_ptr<IToolpath>()> make;
    };
    // The factories capture doc by reference, so this table can be used only while doc lives.
    const Kind kinds[] = {
        {"facing", [&] { return FacingToolpath::create(&doc, "f"); }},
        {"drilling", [&] { return DrillingToolpath::create(&doc, "d"); }},
        {"keyhole", [&] { return KeyholeToolpath::create(&doc, "k"); }},
        {"pocket", [&] { return PocketToolpath::create(&doc, "p"); }},
        {"advanced v-carve", [&] { return AdvancedVCarveToolpath::create(&doc, "v"); }},
    };
    struct Case
    {
        const char* start;
        const char* end;
        const char* message;
    };
    // 1/0 gives infinity, 0/0 gives NaN and 1e999 is beyond the range of a double. Each row pairs
    // one such depth with a finite one, so the expected message names the depth at fault.
    const Case cases[] = {
        {"0", "1/0", "Error parsing Max Depth"},     {"0", "0/0", "Error parsing Max Depth"},
        {"0", "1e999", "Error parsing Max Depth"},   {"0", "-1/0", "Error parsing Max Depth"},
        {"1/0", "3", "Error parsing Start Depth"},   {"0/0", "3", "Error parsing Start Depth"},
        {"1e999", "3", "Error parsing Start Depth"},
    };
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            CAPTURE(kind.name);
            CAPTURE(c.start);
            CAPTURE(c.end);
            // The factories hand back the general interface, while the depth and step setters are
            // reached through LinkedToolpath.
            auto t = std::dynamic_pointer_cast<LinkedToolpath>(kind.make());
            REQUIRE(t);
            t->setElementIds({"sq"});
            t->setStepdown(1.0);
            t->setStepover(2.0);
            t->setStartDepth(Parameter(std::string(c.start)));
            t->setEndDepth(Parameter(std::string(c.end)));
            t->calculate(ToolpathTile(), metricContext(), true);
            CHECK(t->errorCode() == 2);
            CHECK(t->errorMessage() == c.message);
            holes::GcodeOutput out;
            auto progress = std::make_shared<vx::progress>();
            // The fourth argument forces writing even for a disabled toolpath, so an empty output
            // is due to the failed calculation alone.
            t->output(Point(0, 0, 0), &out, progress, true, 5.0);
            CHECK(out.moves.empty());
            CHECK(out.tools == 0);
        }
    }
}

TEST_CASE("pocket and facing refuse a stepdown too fine to count the levels of")
{
    // A 1e-12 stepdown on a 3 mm cut overflowed the pocket's level count (undefined behaviour that
    // came out as no moves at all) and gave facing a billion levels to write.
    TestDocument doc;
    doc.addSquare("sq", 0, 0, 20);
    struct Case
    {
        double stepdown;
        const char* message;
    };
    // The last row is the control: the same setup with a good stepdown has to cut, or the empty
    // outputs above it would prove nothing.
    const Case cases[] = {
        {1e-12, "Invalid Stepdown"}, {0.0, "Invalid Stepdown"}, {-1.0, "Invalid Stepdown"}, {1.0, ""}};
    for (const bool pocket : {true, false}) {
        for (const Case& c : cases) {
            CAPTURE(pocket);
            CAPTURE(c.stepdown);
            auto t = std::dynamic_pointer_cast<LinkedToolpath>(pocket ? PocketToolpath::create(&doc, "p")
                                                                      : FacingToolpath::create(&doc, "f"));
            t->setElementIds({"sq"});
            t->setStepover(2.0);
            t->setStepdown(c.stepdown);
            t->setStartDepth(Parameter(0.0));
            t->setEndDepth(Parameter(3.0));
            t->calculate(ToolpathTile(), metricContext(), true);
            CHECK(t->errorMessage() == c.message);
            holes::GcodeOutput out;
            t->output(Point(0, 0, 0), &out, std::make_shared<vx::progress>(), true, 5.0);
            // Three levels down to -3 when the stepdown is good.
            double lowest = 0.0;
            // The search starts at 0, so the moves above the stock top don't affect the result.
            for (const holes::Move& m : out.moves)
                lowest = std::min(lowest, m.p.z);
            // The first character of an empty message is the terminating zero, so this reads: no
            // moves exactly when an error is expected.
            CHECK(out.moves.empty() == (*c.message != 0));
            if (!*c.message)
                CHECK(lowest == doctest::Approx(-3.0));
        }
    }
}
