#include "poly/clipper_poly2.h"

#include "polyset_fixtures.h"

#include <doctest/doctest.h>

using polyfix::Poly2d;
using polyfix::Square;

TEST_CASE("clipper_poly2: contours are appended in order and oriented by their flag")
{
    struct Case
    {
        bool cw, hole, storedCcw;
    } cases[] = {
        {true, false, true},
        {true, true, false},
        {false, true, false},
        {false, false, true},
    };
    clipper_poly2 set;
    for (const Case& c : cases) {
        CAPTURE(c.cw);
        CAPTURE(c.hole);
        const CPolyline2d sq = Square(0, 0, 10, c.cw);
        CHECK(set.AddContour(sq, c.hole));
        const vx::clip::Path& path = set.GetPaths().back();
        CHECK(vx::clip::Orientation(path) == c.storedCcw);
        CHECK(vx::clip::Area(path) == doctest::Approx(c.storedCcw ? 1e8 : -1e8));
        const bool reversed = c.cw == c.storedCcw;
        CHECK(path[1].X == (reversed ? sq[2].x : sq[1].x) * 1000);
    }
    CHECK(set.GetPaths().size() == 4);

    // Every point is kept, the repeated closing point too; a path is stored as given.
    CPolyline2d closed = Square(0, 0, 10);
    closed.Close();
    CHECK(clipper_poly2(closed).GetPaths().at(0).size() == 5);
    const vx::clip::Path cw{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    const clipper_poly2 raw(cw);
    REQUIRE(raw.GetPaths().size() == 1);
    CHECK(raw.GetPaths()[0].at(1).Y == 10);
    CHECK_FALSE(vx::clip::Orientation(raw.GetPaths()[0]));
}

TEST_CASE("clipper_poly2: scaling, short polylines, z and copies")
{
    CPolyline p;
    p.AddPoint(1.001, 1.005, -2.3);
    p.AddPoint(3, 1, 0.5);
    clipper_poly2 set(p);
    const vx::clip::IntPoint q = set.GetPaths().at(0).at(0);
    CHECK((q.X == 1000 && q.Y == 1004 && q.Z == -2300));
    CHECK(set.GetPaths().at(0).at(1).Z == 500);

    // Fewer than three points count as counter-clockwise: reversed only when added as a hole.
    set.AddContour(Poly2d({{0, 0}, {1, 0}}), true);
    CHECK(set.GetPaths().at(1).at(0).X == 1000);
    set.AddContour(CPolyline2d(), false);
    CHECK(set.GetPaths().at(2).empty());
    CHECK(set.GetPaths().at(0).at(0).X == 1000); // a two-point outer contour keeps its direction

    clipper_poly2 copy = set;
    copy.AddContour(Square(0, 0, 1), false);
    CHECK(copy.GetPaths().size() == 4);
    CHECK(set.GetPaths().size() == 3);
    CHECK(clipper_poly2().GetPaths().empty());
}
