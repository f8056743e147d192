/*
 * Checks the choice of the nearest snap point from a list and the label text for each kind,
 * including unusable entries and kinds out of range.
 */
#include "cad2d/SnapPoint.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>

TEST_CASE("findNearestSnapPoint")
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        QVector<SnapPoint> list;
        double x, y;
        SnapPoint expected;
    };
    // Kind 0 entries never count, and with nothing left the result is all zeros. In the tie all
    // three points lie at distance 1, so list order decides.
    const Case cases[] = {
        {"empty list", {}, 3, 4, {0, 0, 0}},
        {"only kind 0", {{1, 1, 0}, {2, 2, 0}}, 1, 1, {0, 0, 0}},
        {"kind 0 skipped though nearer", {{1, 1, 0}, {5, 5, 8}}, 1, 1, {5, 5, 8}},
        {"nearest wins", {{10, 0, 5}, {1, 0, 6}, {-3, 0, 7}}, 0, 0, {1, 0, 6}},
        {"first of equals", {{1, 0, 5}, {-1, 0, 7}, {0, 1, 6}}, 0, 0, {1, 0, 5}},
        {"NaN entry never chosen", {{nan, 0, 5}, {100, 0, 6}}, 0, 0, {100, 0, 6}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const SnapPoint s = findNearestSnapPoint(c.list, c.x, c.y);
        CHECK(s.x == c.expected.x);
        CHECK(s.y == c.expected.y);
        CHECK(s.kind == c.expected.kind);
    }
}

TEST_CASE("snap labels")
{
    // The position is the kind. "Edge" stands at both 3 and 10, so a label does not identify its
    // kind.
    const char* labels[] = {"",       "Grid",     "Baseline", "Edge",   "Quadrant", "Node",
                            "Center", "Midpoint", "End",      "Corner", "Edge",     "Drag"};
    for (int k = 0; k < 12; ++k)
        CHECK(snapPointLabel(k) == QString(labels[k]));
    CHECK(snapPointLabel(12).isEmpty());
    CHECK(snapPointLabel(-1).isEmpty());
}
