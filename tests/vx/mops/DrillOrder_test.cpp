#include "drill_order_reference.h"
#include "mops/DrillOrder.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<Point> Reference(std::vector<Point> locations)
{
    if (locations.size() >= 2) {
        drill_order::MoveStartToFront(locations);
        drill_reference::OrderNearestNext(locations);
    }
    return locations;
}

std::vector<Point> Fast(std::vector<Point> locations)
{
    drill_order::Order(locations);
    return locations;
}

// Exact equality: the order must be the same permutation, not merely an equally short one.
bool Same(const std::vector<Point>& a, const std::vector<Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return true;
}

} // namespace

TEST_CASE("Start location and small fixed orders")
{
    struct Case
    {
        const char* name;
        std::vector<Point> in;
        std::vector<Point> out;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one", {{3, 3, 0}}, {{3, 3, 0}}},
        {"lower left first", {{0, 5, 0}, {0, 2, 0}}, {{0, 2, 0}, {0, 5, 0}}},
        {"equal Y keeps the first", {{0, 2, 0}, {-1, 2, 0}}, {{0, 2, 0}, {-1, 2, 0}}},
        {"nearest next", {{0, 0, 0}, {10, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {10, 0, 0}}},
        // From (0,0): (1,0) and (0,1) are equally near; the first in the list wins.
        {"tie keeps list order",
         {{0, 0, 0}, {5, 5, 0}, {0, 1, 1}, {1, 0, 2}},
         {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {5, 5, 0}}},
        // The swap loop moves the displaced location back into the list: here (9,0) goes to
        // where (1,0) was, ahead of (8,0).
        {"displaced locations keep their swapped places",
         {{0, 0, 0}, {9, 0, 0}, {1, 0, 0}, {8, 0, 0}, {2, 0, 0}},
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {8, 0, 0}, {9, 0, 0}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(Same(Fast(c.in), c.out));
        CHECK(Same(Reference(c.in), c.out));
    }
}

TEST_CASE("The fast order equals the swap loop on random and tied locations")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    for (int round = 0; round < 60; ++round) {
        CAPTURE(round);
        const int n = 2 + int(rng() % 400);
        std::vector<Point> locations;
        const int kind = round % 3;
        std::uniform_real_distribution<double> coord(-50.0, 50.0);
        for (int i = 0; i < n; ++i) {
            if (kind == 0) // spread
                locations.emplace_back(coord(rng), coord(rng), double(i));
            else if (kind == 1) // a small lattice: many equal distances and repeats
                locations.emplace_back(double(rng() % 6), double(rng() % 6), double(i));
            else // clusters far apart
                locations.emplace_back(coord(rng) * 1e-3 + 100.0 * double(rng() % 4), coord(rng) * 1e-3,
                                       double(i));
        }
        CHECK(Same(Fast(locations), Reference(locations)));
    }
}
