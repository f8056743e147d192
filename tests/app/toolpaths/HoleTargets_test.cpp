#include "hole_fixture.h"
#include "toolpaths/AdvancedVCarveToolpath.h"
#include "toolpaths/DrillingToolpath.h"
#include "toolpaths/FacingToolpath.h"
#include "toolpaths/KeyholeToolpath.h"
#include "toolpaths/PocketToolpath.h"

#include <doctest/doctest.h>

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
            t->output(Point(0, 0, 0), &out, progress, true, 5.0);
            CHECK(out.moves.empty());
            CHECK(out.tools == 0);
        }
    }
}
