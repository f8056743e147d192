#include "testsupport.h"
#include "toolpaths/SegmentGrid.h"

#include <doctest/doctest.h>

#include <cmath>
#include <random>

namespace {

double scannedDistance(const std::vector<CPolyline2d>& lines, const Point2d& p)
{
    double best = HUGE_VAL;
    for (const CPolyline2d& line : lines)
        if (line.Size() > 0)
            best = std::min(best, line.DistanceTo(p));
    return best;
}

} // namespace

TEST_CASE("segment grid answers as a scan of every polyline")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case
    {
        double extent, step, radius;
    };
    // Cells the size of the radius; cells far larger (the bounded table); short and long segments.
    for (const Case c : {Case{50, 1.0, 3.0}, Case{500, 0.5, 0.05}, Case{20, 15.0, 2.0}}) {
        CAPTURE(c.extent);
        std::vector<CPolyline2d> lines;
        for (int n = 0; n < 12; ++n) {
            CPolyline2d line;
            Point2d q(unit(rng) * c.extent, unit(rng) * c.extent);
            const int points = 1 + static_cast<int>(unit(rng) * 30);
            for (int i = 0; i < points; ++i) {
                line.Add(q);
                q = q + Point2d(unit(rng) - 0.5, unit(rng) - 0.5) * (2.0 * c.step);
            }
            lines.push_back(line);
        }
        lines.emplace_back(); // an empty polyline adds nothing
        std::vector<const CPolyline2d*> pointers;
        for (const CPolyline2d& line : lines)
            pointers.push_back(&line);
        const SegmentGrid grid(pointers, c.radius);
        int near = 0, far = 0;
        for (int k = 0; k < 3000; ++k) {
            // Half the queries anywhere, also outside the lines' box where the cells are clamped;
            // half beside a vertex, so that small radii find something too.
            Point2d p((1.4 * unit(rng) - 0.2) * c.extent, (1.4 * unit(rng) - 0.2) * c.extent);
            const CPolyline2d& line = lines[static_cast<std::size_t>(unit(rng) * 12)];
            if (k % 2 == 1)
                p = line[static_cast<std::size_t>(unit(rng) * line.Size())] +
                    Point2d(unit(rng) - 0.5, unit(rng) - 0.5) * (4.0 * c.radius);
            const double r = c.radius * 2.0 * unit(rng);
            const double d = scannedDistance(lines, p);
            CAPTURE(p.x);
            CAPTURE(p.y);
            CAPTURE(r);
            REQUIRE(grid.anyWithin(p, r, false) == (d < r));
            // At exactly the distance only the inclusive question says yes.
            REQUIRE(grid.anyWithin(p, d, true));
            REQUIRE_FALSE(grid.anyWithin(p, d, false));
            (d < r ? near : far) += 1;
        }
        CHECK(near > 100);
        CHECK(far > 100);
    }
    const SegmentGrid empty({}, 1.0);
    CHECK_FALSE(empty.anyWithin(Point2d(0, 0), 10.0, true));
    CPolyline2d dot;
    dot.Add(1, 1);
    const SegmentGrid one({&dot}, 1.0);
    CHECK(one.anyWithin(Point2d(1, 2), 1.0, true));
    CHECK_FALSE(one.anyWithin(Point2d(1, 2), 1.0, false));
    CHECK_FALSE(one.anyWithin(Point2d(1, 1), -1.0, true));
}
