#include "simulation/render/StripList.h"

#include <doctest/doctest.h>

#include <vector>

using namespace sim;

TEST_CASE("strip lists share full blocks between snapshots and give back whole lines")
{
    StripList list;
    CHECK(list.empty());
    list.extendLine(Point(0, 0, 0)); // no line yet: the point starts one
    CHECK(list.lineCount() == 1);
    CHECK(list.pointCount() == 1);
    list.clear();

    // A line far longer than a block, then short lines: the pieces join back to what was added.
    const std::size_t longLine = 3 * StripList::kBlockPoints + 17;
    std::vector<std::vector<Point>> expected(1);
    expected[0].push_back(Point(0, 0, 0));
    expected[0].push_back(Point(1, 0, 0));
    list.startLine(Point(0, 0, 0), Point(1, 0, 0));
    for (std::size_t i = 2; i < longLine; ++i) {
        list.extendLine(Point(double(i), 0, 0));
        expected[0].push_back(Point(double(i), 0, 0));
    }
    for (int k = 0; k < 5000; ++k) {
        const Point a(k, 1, 0), b(k, 2, 0);
        list.startLine(a, b);
        expected.push_back({a, b});
    }
    CHECK(list.lineCount() == expected.size());
    const auto lines = list.lines();
    REQUIRE(lines.size() == expected.size());
    bool same = true;
    for (std::size_t i = 0; i < lines.size(); ++i)
        same = same && lines[i].GetPoints() == expected[i];
    CHECK(same);
    // Each piece of the long line starts at the end of the one before: nothing drawn is lost.
    REQUIRE(list.blocks().size() >= 4);
    CHECK(list.blocks()[1]->continues);
    CHECK((list.blocks()[1]->lines.front().GetPoints().front() ==
           list.blocks()[0]->lines.back().GetPoints().back()));

    // Snapshots share the full blocks and are not changed by what comes after.
    const auto first = list.snapshot();
    list.extendLine(Point(9, 9, 9));
    const auto second = list.snapshot();
    CHECK((first->blocks()[0] == second->blocks()[0]));
    CHECK(first->lineCount() == expected.size());
    CHECK(first->lines().back().Size() == 2);
    CHECK(second->lines().back().Size() == 3);
    CHECK(first->pointCount() + 1 == second->pointCount());
}
