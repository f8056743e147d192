/*
 * Checks the polygon reference itself, first on squares whose areas can be worked out by hand,
 * then on one recorded pair of irregular operands. Both tests pass operands to BooleanAreas and
 * compare the areas of the two regions and of the four Boolean results. The second also builds
 * both set types from the same rings and measures their results through the hole flags they
 * report, so that reference and sets are held to the same numbers. Results are indexed by
 * operation, in the order union, intersection, difference, xor.
 */
#include "poly/clipper_poly.h"
#include "poly/gpc_poly.h"

#include "polyset_fixtures.h"

#include <doctest/doctest.h>

#include <string>

TEST_CASE("polygon reference: areas of squares in even-odd operands")
{
    using polyfix::Square;
    // The flag is given apart from the polyline's direction, so a case can make the two disagree:
    // the second square of the identical pair runs clockwise but is not flagged a hole.
    auto ring = [](const CPolyline2d& p, bool hole) {
        polyref::Ring r;
        for (const Point2d& q : p.GetPoints())
            r.points.emplace_back(q.x, q.y);
        r.hole = hole;
        return r;
    };
    struct Case
    {
        const char* name;
        polyref::Operand a, b;
        // For the overlapping squares the common part is 5 x 5 = 25, so the union is 100 + 100 -
        // 25 = 175, the difference 100 - 25 = 75 and the xor 175 - 25 = 150. In the nested case a
        // is 100 - 16 = 84, and b, a 2 x 2 square wholly inside that hole, still counts 4 although
        // it is flagged a hole.
        double areaA, areaB, op[4]; // union, intersection, difference, xor
    } cases[] = {
        {"overlapping",
         {ring(Square(0, 0, 10), false)},
         {ring(Square(5, 5, 10, true), true)},
         100,
         100,
         {175, 25, 75, 150}},
        {"nested rings cut a hole, flags aside",
         {ring(Square(0, 0, 10), false), ring(Square(3, 3, 4), false)},
         {ring(Square(4, 4, 2), true)},
         84,
         4,
         {88, 0, 84, 88}},
        {"sharing an edge",
         {ring(Square(0, 0, 10), false)},
         {ring(Square(10, 0, 10), false)},
         100,
         100,
         {200, 0, 100, 200}},
        {"identical",
         {ring(Square(0, 0, 10), false)},
         {ring(Square(0, 0, 10, true), false)},
         100,
         100,
         {100, 100, 0, 0}},
        {"empty operand", {ring(Square(0, 0, 10), false)}, {}, 100, 0, {100, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const polyref::Areas r = polyref::BooleanAreas(c.a, c.b);
        CHECK(r.a == doctest::Approx(c.areaA));
        CHECK(r.b == doctest::Approx(c.areaB));
        for (int i = 0; i < 4; ++i)
            CHECK(r.op[i] == doctest::Approx(c.op[i]));
    }
}

// Operands drawn by QUARVEL_TEST_SEED=59 in case 84 of the random Boolean tests. Boost.Geometry's
// union of their even-odd regions came out 1.3e8 too large, so the reference now integrates the
// areas itself. The expected areas were computed independently in exact rational arithmetic.
TEST_CASE("polygon reference: seed 59 case 84 operands")
{
    // No ring is flagged a hole here; where rings of one operand overlap, the even-odd rule alone
    // decides what is filled.
    const polyref::Operand a = {
        {{{20665, -36827},
          {9364.875, -37618.125},
          {5821, -50160.875},
          {-1000.125, -49494.375},
          {-6790.625, -54977.75},
          {-12576.25, -44709.75},
          {-13298.25, -34713.375},
          {-25609.125, -35786.125},
          {-22354.25, -25943.75},
          {-14858.625, -23411.875},
          {-17348.5, -14869.875},
          {-6910.5, -14720.125},
          {-3480.875, -14778.125},
          {7113.625, -11633.625},
          {8271.875, -20087.5},
          {19548.25, -25383.375}},
         false},
        {{{30036.125, -64090},
          {9279.75, -73534.375},
          {-17846, -32680.625},
          {-382.625, -12359.5},
          {23467.75, -23125.125}},
         false},
    };
    const polyref::Operand b = {
        {{{-25249.625, 35793.25},
          {-23713.5, 29486.625},
          {-26204.875, 27454.375},
          {-30706.875, 26825.5},
          {-36206, 28212.125},
          {-41490.75, 20436.125},
          {-42140.125, 31487},
          {-49876.625, 25736.125},
          {-48147.25, 33029.125},
          {-47598.375, 38316.875},
          {-50376.375, 41706.75},
          {-43122.125, 43705.625},
          {-42952.75, 47193.125},
          {-38338, 45648.75},
          {-36805.625, 54400.375},
          {-32557, 50984.125},
          {-27592.625, 48247.75},
          {-29350, 41712.125},
          {-25399, 39269.75}},
         false},
        {{{31995.25, 422.875},    {33129.625, -11287.875}, {28010.875, -18368.875}, {22108, -30125.375},
          {935, -16832.625},      {-4807.25, -22306.375},  {-22339.75, -34005.25},  {-19661, -10092.625},
          {-23129.125, -6074.25}, {-38235.5, 3545.75},     {-33796.625, 9860.75},   {-41584.75, 24201.75},
          {-28289, 31072.875},    {-12783.375, 31861.625}, {-7523.125, 36307.375},  {3799, 32810.75},
          {17410.375, 35090.25},  {24955.125, 36470.375},  {28417.5, 20793.375},    {39587.25, 14051.5}},
         false},
        {{{54160.625, -8896.375},
          {37393.75, 4570.625},
          {23571.625, -7896.125},
          {24532.375, -32256.375},
          {56358.25, -21707.125}},
         false},
    };
    // The expected values hang together: union plus intersection equals a plus b, about
    // 5671948653.61, and xor is union minus intersection. Changed operands need all six areas
    // computed anew.
    struct Expected
    {
        polyref::Op op;
        double area;
    } expected[] = {
        {polyref::Op::Union, 5435342038.514290},
        {polyref::Op::Intersection, 236606615.095636},
        {polyref::Op::Difference, 916718217.319497},
        {polyref::Op::Xor, 5198735423.418653},
    };
    const polyref::Areas ref = polyref::BooleanAreas(a, b);
    CHECK(ref.a == doctest::Approx(1153324832.415133).epsilon(1e-12));
    CHECK(ref.b == doctest::Approx(4518623821.194793).epsilon(1e-12));

    const vx::gpc_poly ga = polyfix::FromOperand<vx::gpc_poly>(a), gb = polyfix::FromOperand<vx::gpc_poly>(b);
    const vx::clipper_poly ca = polyfix::FromOperand<vx::clipper_poly>(a),
                           cb = polyfix::FromOperand<vx::clipper_poly>(b);
    // The order must follow the values of polyref::Op, because the loop below uses the enumerator
    // as the index into both arrays and into ref.op.
    const vx::gpc_poly gpc[] = {vx::gpc_poly::Union(ga, gb), vx::gpc_poly::Intersection(ga, gb),
                                vx::gpc_poly::Difference(ga, gb), vx::gpc_poly::Xor(ga, gb)};
    const vx::clipper_poly clip[] = {vx::clipper_poly::Union(ca, cb), vx::clipper_poly::Intersection(ca, cb),
                                     vx::clipper_poly::Difference(ca, cb), vx::clipper_poly::Xor(ca, cb)};
    for (const Expected& e : expected) {
        const int i = static_cast<int>(e.op);
        CAPTURE(std::string(polyref::Name(e.op)));
        // Approx scales epsilon by the size of the values: for the union, 1e-12 allows about 0.005
        // square units, 1e-9 about 5 and 1e-6 about 5400.
        CHECK(ref.op[i] == doctest::Approx(e.area).epsilon(1e-12));
        CHECK(polyfix::FlaggedArea(gpc[i]) == doctest::Approx(e.area).epsilon(1e-9));
        // The integer set snaps crossings to 1e-3, so it gets the random tests' bound.
        CHECK(polyfix::FlaggedArea(clip[i]) == doctest::Approx(e.area).epsilon(1e-6));
    }
}
