/*
 * Exercises pocket tree building, ring merging, tree combining and nested trees on small shapes
 * whose results can be worked out by hand. The rings come mostly from Rect and often pass through
 * Build; the results are judged by node and island counts and by area, not by vertex lists. Where
 * direction is not under test, the signed area goes through fabs.
 */
#include "operations/pocket/pocketsort.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <vector>

using pocket_sort::pocket_tree;

namespace {

// The first corner is repeated at the end because Area adds up only the edges between stored
// points. With x0 < x1 and y0 < y1 the ring runs counter-clockwise.
CPolyline Rect(double x0, double y0, double x1, double y1)
{
    CPolyline p;
    p.Add(x0, y0, 0).Add(x1, y0, 0).Add(x1, y1, 0).Add(x0, y1, 0).Add(x0, y0, 0);
    return p;
}

// Shoelace sum: positive for a counter-clockwise ring, negative for a clockwise one. Nothing wraps
// from the last point to the first, so an unclosed ring would lose an edge. The bound i + 1 < size
// also holds for an empty ring, where size - 1 would underflow.
double Area(const CPolyline& ring)
{
    double a = 0;
    const auto& p = ring.GetPoints();
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return a / 2;
}

std::shared_ptr<vx::progress> Fresh()
{
    return std::make_shared<vx::progress>();
}

// Takes both lists by value because BuildPocketTree edits the caller's vectors, as the degenerate
// contour case shows; here the edits stay in the copies.
pocket_tree Build(std::vector<CPolyline> contours, std::vector<CPolyline> islands)
{
    pocket_tree tree;
    pocket_sort::BuildPocketTree(tree, contours, islands, Fresh());
    return tree;
}

} // namespace

TEST_CASE("BuildPocketTree")
{
    SUBCASE("no contours: empty tree, progress untouched even with islands")
    {
        // The tree starts with a node so that the check also shows old content being cleared.
        pocket_tree tree{pocket_sort::MakeNode(Rect(0, 0, 1, 1))};
        std::vector<CPolyline> contours, islands{Rect(0, 0, 1, 1)};
        auto progress = Fresh();
        pocket_sort::BuildPocketTree(tree, contours, islands, progress);
        CHECK(tree.empty());
        CHECK(progress->GetChildCount() == 0);
    }
    SUBCASE("degenerate contour and duplicate island are removed")
    {
        CPolyline line;
        // Closed, but all points lie on y = x, so the ring encloses no area.
        line.Add(0, 0, 0).Add(5, 5, 0).Add(10, 10, 0).Add(0, 0, 0);
        std::vector<CPolyline> contours{Rect(0, 0, 10, 10), line};
        std::vector<CPolyline> islands{Rect(2, 2, 4, 4), Rect(2, 2, 4, 4)};
        pocket_tree tree;
        pocket_sort::BuildPocketTree(tree, contours, islands, Fresh());
        CHECK(contours.size() == 1);
        REQUIRE(tree.size() == 1);
        REQUIRE(tree[0]->islands.size() == 1);
        CHECK(std::fabs(Area(tree[0]->islands[0])) == doctest::Approx(4.0));
        // Normalised: closed and counter-clockwise.
        CHECK(tree[0]->contour.IsClosed());
        CHECK(Area(tree[0]->contour) > 0);
    }
    SUBCASE("a contour equal to an island disappears")
    {
        auto tree = Build({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)}, {Rect(20, 0, 30, 10)});
        REQUIRE(tree.size() == 1);
        // The right edge tells which contour survived: the one equal to the island would reach x =
        // 30.
        CHECK(tree[0]->contour.GetBounds().GetMax().x == doctest::Approx(10));
    }
    SUBCASE("an island inside two nested contours belongs to both")
    {
        auto tree = Build({Rect(0, 0, 10, 10), Rect(1, 1, 9, 9)}, {Rect(4, 4, 5, 5)});
        REQUIRE(tree.size() == 2);
        CHECK(tree[0]->islands.size() == 1);
        CHECK(tree[1]->islands.size() == 1);
    }
    SUBCASE("overlapping islands become one ring")
    {
        auto tree = Build({Rect(0, 0, 10, 10)}, {Rect(2, 2, 5, 5), Rect(4, 4, 7, 7)});
        REQUIRE(tree.size() == 1);
        REQUIRE(tree[0]->islands.size() == 1);
        // Two 3 by 3 squares sharing a 1 by 1 corner: 9 + 9 - 1 = 17.
        CHECK(std::fabs(Area(tree[0]->islands[0])) == doctest::Approx(17.0));
    }
    SUBCASE("an island across the wall cuts the contour back")
    {
        auto tree = Build({Rect(0, 0, 10, 10)}, {Rect(8, 2, 12, 4)});
        REQUIRE(tree.size() == 1);
        // Only the island's 2 by 2 part inside the contour is taken away: 100 - 4 = 96.
        CHECK(std::fabs(Area(tree[0]->contour)) == doctest::Approx(96.0));
        CHECK(tree[0]->islands.empty());
    }
    SUBCASE("overlapping contours unite, also when the overlap shows only after an earlier union")
    {
        // C overlaps B only, and B is merged into A first: C's box misses A's, so a single pass
        // would leave C apart from the union.
        auto tree = Build({Rect(0, 0, 4, 4), Rect(3, 0, 7, 4), Rect(6, 0, 10, 4)}, {});
        REQUIRE(tree.size() == 1);
        // Three 4 by 4 squares less two overlaps of 1 by 4: 48 - 8 = 40.
        CHECK(std::fabs(Area(tree[0]->contour)) == doctest::Approx(40.0));
    }
    SUBCASE("killed before: empty tree")
    {
        std::vector<CPolyline> contours{Rect(0, 0, 10, 10)}, islands;
        auto progress = Fresh();
        progress->Kill();
        pocket_tree tree;
        pocket_sort::BuildPocketTree(tree, contours, islands, progress);
        CHECK(tree.empty());
    }
}

TEST_CASE("pocket tree MergeOverlapping keeps nested rings apart and fills enclosed holes")
{
    // A ring of four bars encloses a hole; united, only the outer contour remains.
    std::vector<CPolyline> rings{Rect(0, 0, 10, 2), Rect(8, 0, 10, 10), Rect(0, 8, 10, 10), Rect(0, 0, 2, 10),
                                 Rect(4, 4, 6, 6)};
    const auto merged = pocket_sort::MergeOverlapping(rings, Fresh());
    // Three unions join four bars into one ring; the inner square touches none of them and adds
    // nothing to the count.
    CHECK(merged == 3);
    REQUIRE(rings.size() == 2);
    // 100 means the hole was filled: the bars alone cover 100 - 36 = 64.
    CHECK(std::fabs(Area(rings[0])) == doctest::Approx(100.0));
    CHECK(std::fabs(Area(rings[1])) == doctest::Approx(4.0));
}

TEST_CASE("CombineTrees")
{
    SUBCASE("disjoint trees give nothing")
    {
        auto a = Build({Rect(0, 0, 10, 10)}, {});
        auto b = Build({Rect(20, 0, 30, 10)}, {});
        pocket_tree out;
        CHECK(pocket_sort::CombineTrees(a, b, out, Fresh()) == 0);
        CHECK(out.empty());
    }
    SUBCASE("identical one-node trees give that node with its islands")
    {
        auto a = Build({Rect(0, 0, 10, 10)}, {Rect(2, 2, 4, 4)});
        auto b = Build({Rect(0, 0, 10, 10)}, {Rect(2, 2, 4, 4)});
        pocket_tree out;
        CHECK(pocket_sort::CombineTrees(a, b, out, Fresh()) == 1);
        REQUIRE(out.size() == 1);
        CHECK(std::fabs(Area(out[0]->contour)) == doctest::Approx(100.0));
        REQUIRE(out[0]->islands.size() == 1);
        CHECK(std::fabs(Area(out[0]->islands[0])) == doctest::Approx(4.0));
    }
    SUBCASE("an intersection in two pieces gives two nodes with their own islands")
    {
        // A U-shape crossed by a bar: two pieces, an island in the left one only.
        CPolyline u;
        // The legs span x from 0 to 3 and from 7 to 10. The bar, y from 5 to 8, meets each leg in
        // a 3 by 3 piece, hence the area 9 below.
        u.Add(0, 0, 0).Add(10, 0, 0).Add(10, 10, 0).Add(7, 10, 0).Add(7, 3, 0).Add(3, 3, 0).Add(3, 10, 0);
        u.Add(0, 10, 0).Add(0, 0, 0);
        auto a = Build({u}, {Rect(1, 6, 2, 7)});
        auto b = Build({Rect(-1, 5, 11, 8)}, {});
        pocket_tree out;
        CHECK(pocket_sort::CombineTrees(a, b, out, Fresh()) == 2);
        REQUIRE(out.size() == 2);
        std::size_t withIsland = 0;
        for (const auto& n : out) {
            CHECK(std::fabs(Area(n->contour)) == doctest::Approx(9.0));
            withIsland += n->islands.size();
        }
        CHECK(withIsland == 1);
    }
    SUBCASE("killed: 0")
    {
        auto a = Build({Rect(0, 0, 10, 10)}, {});
        pocket_tree out;
        auto progress = Fresh();
        progress->Kill();
        CHECK(pocket_sort::CombineTrees(a, a, out, progress) == 0);
    }
}

TEST_CASE("nested tree")
{
    pocket_tree tree;
    pocket_sort::BuildNestedTree(
        tree, {Rect(0, 0, 10, 10), Rect(1, 1, 9, 9), Rect(2, 2, 4, 4), Rect(20, 0, 30, 10)});
    REQUIRE(tree.size() == 2);
    // The depth counts the node itself: three nested squares give 3, and the lone square gives 1.
    CHECK(pocket_sort::TreeDepth(*tree[0]) == 3);
    CHECK(pocket_sort::TreeDepth(*tree[1]) == 1);
    CHECK(pocket_sort::NodeContains(*tree[0], clipper_poly2(Rect(3, 3, 3.5, 3.5))));

    // An empty path descends into the first child at every level.
    CHECK(pocket_sort::AttachPath(*tree[0], CPolyline()));
    CHECK(tree[0]->children[0]->children[0]->paths.size() == 1);

    CPolyline outside;
    outside.Add(50, 50, 0).Add(60, 50, 0);
    CHECK(pocket_sort::PathOutside(*tree[0], outside));
    CPolyline inside;
    inside.Add(5, 5, 0).Add(6, 5, 0);
    // This path is inside the two outer squares but clear of the innermost, which is enough for it
    // not to count as outside.
    CHECK_FALSE(pocket_sort::PathOutside(*tree[0], inside));
}
