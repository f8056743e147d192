/*
 * Puts two contour sorters behind one function pointer type and runs them through the same cases,
 * so both must agree on which contours are outer boundaries, which are holes, and in what order
 * they come out. Contours are compared by a short text key instead of by their points. The last
 * test calls the first sorter alone, with polylines that carry z.
 */
#include "poly/vectorsort.h"
#include "poly/vectorsort_clipper.h"

#include "geom/polyline/Polyline.h"
#include "polyset_fixtures.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

using polyfix::Square;

namespace {

using Sorter = bool (*)(const std::vector<CPolyline2d>&, std::vector<CPolyline2d>&,
                        std::vector<CPolyline2d>&);
// Sorter's exact type selects the CPolyline2d overload of each SortContours. A sorter added as a
// row here is covered by both tests that loop over the table.
const struct
{
    const char* name;
    Sorter sort;
} kSorters[] = {
    {"gpc", &vx::vectorsort::SortContours},
    {"clipper", &vx::vectorsort_clipper::SortContours},
};

// Lower-left corner and size of a square as text, enough to tell the test's squares apart.
std::string Key(const CPolyline2d& p)
{
    // Casting drops fractions, so the squares need whole coordinates. Square(22, 2, 3) becomes
    // "22/3". The lower y is left out, so squares in one case must differ in x or size to be told
    // apart.
    const vx::Bounds b = p.GetBounds();
    return std::to_string(static_cast<int>(b.GetMin().x)) + "/" +
           std::to_string(static_cast<int>(b.GetSize().x));
}

// Keeps the order of the list, so comparing keys also checks the order of the output.
std::vector<std::string> Keys(const std::vector<CPolyline2d>& list)
{
    std::vector<std::string> keys;
    for (const CPolyline2d& p : list)
        keys.push_back(Key(p));
    return keys;
}

} // namespace

TEST_CASE("SortContours: outer boundaries and holes by containment")
{
    using Keys_ = std::vector<std::string>;
    // Nesting depth decides the list: even is outer, odd is a hole. In the island case 0/100 has
    // depth 0, 10/50 and 70/10 have depth 1, and 20/5 lies inside 10/50 at depth 2, so it is outer
    // again. Squares that only cross do not contain each other and both stay outer, while of two
    // identical ones a single outer is left.
    struct Case
    {
        const char* name;
        std::vector<CPolyline2d> input;
        Keys_ outers, holes;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"two identical", {Square(0, 0, 10), Square(0, 0, 10, true)}, {"0/10"}, {}},
        {"crossing", {Square(0, 0, 10), Square(5, 5, 10)}, {"0/10", "5/10"}, {}},
        {"touching inside along an edge", {Square(0, 0, 10), Square(0, 2, 3)}, {"0/10"}, {"0/3"}},
        {"two squares with a hole each",
         {Square(20, 0, 10), Square(0, 0, 10), Square(22, 2, 3), Square(2, 2, 3)},
         {"20/10", "0/10"},
         {"22/3", "2/3"}},
        {"island in a hole, siblings in order",
         {Square(0, 0, 100), Square(10, 10, 50), Square(70, 70, 10), Square(20, 20, 5)},
         {"0/100", "20/5"},
         {"10/50", "70/10"}},
    };
    for (const auto& sorter : kSorters) {
        for (const Case& c : cases) {
            CAPTURE(std::string(sorter.name));
            CAPTURE(std::string(c.name));
            // The outputs are appended to.
            std::vector<CPolyline2d> outers{Square(-9, 0, 1)}, holes;
            CHECK(sorter.sort(c.input, outers, holes));
            // The square put in beforehand must still come first, which a sorter that cleared its
            // output would fail.
            Keys_ want{"-9/1"};
            want.insert(want.end(), c.outers.begin(), c.outers.end());
            CHECK(Keys(outers) == want);
            CHECK(Keys(holes) == c.holes);
        }
    }
}

TEST_CASE("SortContours: three concentric squares nest the same in every input order")
{
    std::vector<CPolyline2d> squares{Square(0, 0, 30), Square(5, 5, 20), Square(10, 10, 10)};
    std::vector<int> order{0, 1, 2};
    // The order starts sorted, so next_permutation goes through all 3! = 6 orders before it
    // returns false.
    do {
        std::vector<CPolyline2d> input;
        for (int i : order)
            input.push_back(squares[static_cast<std::size_t>(i)]);
        for (const auto& sorter : kSorters) {
            CAPTURE(std::string(sorter.name));
            // Packs the order into one number for the failure message: 1, 2, 0 shows as 120.
            CAPTURE(order[0] * 100 + order[1] * 10 + order[2]);
            std::vector<CPolyline2d> outers, holes;
            sorter.sort(input, outers, holes);
            CHECK(Keys(outers) == std::vector<std::string>{"0/30", "10/10"});
            CHECK(Keys(holes) == std::vector<std::string>{"5/20"});
            // Contours come out as they went in.
            CHECK(outers[0].GetPoints() == squares[0].GetPoints());
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_CASE("SortContours: polylines with z go through as flat contours")
{
    // The two heights differ and the hole comes first in the input, so neither z nor input order
    // can be what decides the nesting. The results come back at z = 0.
    CPolyline outer(Square(0, 0, 10)), hole(Square(2, 2, 3));
    outer.SetZ(4);
    hole.SetZ(-1);
    std::vector<CPolyline> outers, holes;
    CHECK(vx::vectorsort::SortContours(std::vector<CPolyline>{hole, outer}, outers, holes));
    REQUIRE(outers.size() == 1);
    REQUIRE(holes.size() == 1);
    CHECK(outers[0].GetPoints().size() == 4);
    CHECK(outers[0][0].IsIdentical(Point(0, 0, 0)));
    CHECK(holes[0][1].z == 0.0);

    // Cleared because the sorter appends. The next call takes flat input with CPolyline outputs,
    // which is another combination of types.
    outers.clear();
    holes.clear();
    vx::vectorsort::SortContours(std::vector<CPolyline2d>{Square(2, 2, 3), Square(0, 0, 10)}, outers, holes);
    CHECK(outers.size() == 1);
    CHECK(holes.size() == 1);
}
