/*
 * Compares the outers and holes that CombineRegions makes from a job region and an operation
 * region with the same set operations done by shapely. Each case is run in C++, its area taken as
 * outers minus holes, and its input is also printed as Python literals into a script that computes
 * the expected area. The hole count and the completion of the progress node are checked as well,
 * since area alone would not show them.
 */
#include "base/threads/progress.h"
#include "machining/MachineRegion.h"
#include "mops/CombineRegions.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

using MachineRegion::Polylines;

namespace {

CPolylinef Rect(float x0, float y0, float x1, float y1)
{
    return CPolylinef({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
}

// The trailing comma is legal in a Python list, and shapely closes the ring itself, so the first
// corner is not repeated.
std::string Py(const CPolylinef& p)
{
    std::string s = "Polygon([";
    for (const Pointf& q : p.GetPoints())
        s += fmt::format("({},{}),", q.x, q.y);
    return s + "])";
}

std::string PyList(const std::vector<CPolylinef>& list)
{
    std::string s = "[";
    for (const auto& p : list)
        s += Py(p) + ",";
    return s + "]";
}

// Sums over consecutive points only, so p has to repeat its first point at the end to count the
// closing edge. The absolute value makes the direction of travel irrelevant.
double ShoelaceArea(const CPolyline& p)
{
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < p.Size(); ++i)
        a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return std::abs(a) / 2.0;
}

} // namespace

TEST_CASE("CombineRegions agrees in area with shapely")
{
    const CPolylinef a = Rect(0, 0, 60, 40);
    const CPolylinef b = Rect(40, 10, 100, 70);
    CPolylinef diamond({50, -10, 0}, {90, 30, 0}, {50, 70, 0}, {10, 30, 0});
    const CPolylinef jobIsland = Rect(5, 5, 15, 15);
    const CPolylinef opIsland = Rect(45, 25, 55, 35);
    const CPolylinef outsideIsland = Rect(200, 200, 210, 210);

    struct Case
    {
        const char* name;
        Polylines job;
        Polylines op;
        int holes;
    };
    // Outers a (2400) and b (3600) overlap in 20 x 30, so their union is 5400. An island counts as
    // a hole only where it lies inside the result: outsideIsland misses everything, and in "both"
    // the diamond already leaves out jobIsland, whose nearest corner (15, 15) is outside it, so
    // one hole remains.
    const std::vector<Case> cases = {
        {"union of the job's outers", Polylines({a, b}), Polylines(), 0},
        {"narrowed to the operation's outer", Polylines({a, b}), Polylines({diamond}), 0},
        {"job islands cut holes", Polylines({a, b}, {jobIsland, Rect(60, 40, 80, 60)}), Polylines(), 2},
        {"operation islands without outers still cut", Polylines({a, b}, {jobIsland}),
         Polylines({}, {opIsland, outsideIsland}), 2},
        {"both", Polylines({a, b}, {jobIsland}), Polylines({diamond}, {opIsland}), 1},
        {"an empty job region stays empty", Polylines(), Polylines({diamond}), 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        std::vector<CPolyline> outer, holes;
        auto node = std::make_shared<vx::progress>();
        CombineRegions(c.job, c.op, outer, holes, node);
        CHECK(node->IsComplete());
        CHECK(int(holes.size()) == c.holes);
        double area = 0.0, perimeter = 0.0;
        for (const auto& p : outer) {
            area += ShoelaceArea(p);
            perimeter += p.Length2D();
        }
        for (const auto& p : holes) {
            area -= ShoelaceArea(p);
            perimeter += p.Length2D();
        }
        // The four {} are filled in the order of the arguments below; a literal brace in the
        // script would have to be doubled for fmt. An empty list is false in Python, so an
        // operation without outers leaves the job's union as it is.
        const std::string script =
            fmt::format(R"(
from shapely.geometry import Polygon
from shapely.ops import unary_union
job_outer, job_islands = {}, {}
op_outer, op_islands = {}, {}
a = unary_union(job_outer) if job_outer else Polygon()
if op_outer:
    a = a.intersection(unary_union(op_outer))
for p in job_islands + op_islands:
    a = a.difference(p)
print(a.area)
)",
                        PyList(c.job.outer), PyList(c.job.islands), PyList(c.op.outer), PyList(c.op.islands));
        const auto result = tsupport::RunPython(script);
        INFO(result.err);
        REQUIRE(result.exitCode == 0);
        const double expected = std::stod(result.out);
        // Coordinates truncated to the 0.001 mm grid move each edge by under one unit.
        CHECK(std::abs(area - expected) <= 0.001 * perimeter + 1e-9);
        // The tolerance above grows with the result's own perimeter; this floor does not depend on
        // it.
        if (expected > 0)
            CHECK(area > 0.5 * expected);
    }
}
