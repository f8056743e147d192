/*
 * Checks the free functions around document elements: editing group lists, uniting bounds, turning
 * a polygon into an element and giving copies new groups. Group lists run from innermost to
 * outermost, and adding or removing works at the outer end. Polygons are simplified on the way:
 * enough points on a circle become circle geometry, and other outlines become paths reduced to
 * their corners.
 */
#include "docfixture.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/PathGeometry.h"

#include <doctest/doctest.h>

#include <cmath>

using namespace doctests;

TEST_CASE("element helpers: group lists")
{
    using L = QStringList;
    CHECK(withGroupId({}, "a") == L{"a"});
    // An id that is already outermost isn't added again. Just the last entry is compared, so in
    // the next check "a" is appended although it is in the list further in.
    CHECK(withGroupId({"a", "b"}, "b") == L{"a", "b"});
    CHECK(withGroupId({"a", "b"}, "a") == L{"a", "b", "a"});
    CHECK(withoutOuterGroupId({"a", "b"}) == L{"a"});
    CHECK(withoutOuterGroupId({}) == L{});
}

TEST_CASE("element helpers: united bounds")
{
    CHECK(boundingRectOf({}) == QRectF(0, 0, 0, 0));
    CHECK(boundingRectOf({square(1, 2, 3)}) == QRectF(1, 2, 3, 3));
    // A point-sized rectangle after the first does not widen the result.
    auto dot = DocElementEx::create(
        DocElementEx::newId(),
        PathGeometry::fromPolygon(QPolygonF(QVector<QPointF>{QPointF(50, 50), QPointF(50, 50)})));
    // Makes sure the two equal points really give an empty rectangle, without which the check
    // below would prove nothing.
    REQUIRE(dot->geometry()->boundingRect().isEmpty());
    CHECK(boundingRectOf({square(0, 0), dot}) == QRectF(0, 0, 10, 10));
    CHECK(boundingRectOf({square(0, 0), square(20, 5)}) == QRectF(0, 0, 30, 15));
}

TEST_CASE("element helpers: elements from polygons")
{
    auto circlePoints = [](int n, double r) {
        QPolygonF p;
        // The loop includes i = n, whose angle is a full turn, so the result has n + 1 points and
        // the last falls on the first. Asking for 14 gives the 15 points used below.
        for (int i = 0; i <= n; ++i) {
            const double a = 2 * M_PI * i / n;
            p << QPointF(5 + r * std::cos(a), 7 + r * std::sin(a));
        }
        return p;
    };
    SUBCASE("a circle of 64 points becomes a circle; 15 points stay a path")
    {
        auto e = createElementFromPolygon(circlePoints(64, 10), true, 0.02);
        auto circle = std::dynamic_pointer_cast<CircleGeometry const>(e->geometry());
        REQUIRE(circle.get());
        // The helper centres its points on (5, 7), and a radius of 10 gives the width of 20. Both
        // are approximate because the circle is recovered from sampled points.
        CHECK(e->geometry()->boundingRect().center().x() == doctest::Approx(5).epsilon(1e-3));
        CHECK(e->geometry()->boundingRect().width() == doctest::Approx(20).epsilon(1e-3));
        CHECK(e->id().size() == 38);
        CHECK_FALSE(e->isGrouped());

        QPolygonF fifteen = circlePoints(14, 10); // 15 points, the last repeating the first
        REQUIRE(fifteen.size() == 15);
        auto p = createElementFromPolygon(fifteen, true, 0.02);
        CHECK(std::dynamic_pointer_cast<PathGeometry const>(p->geometry()).get());
    }
    SUBCASE("a densely sampled rectangle becomes a closed path through its corners")
    {
        QPolygonF rect;
        const QPointF corners[] = {{0, 0}, {50, 0}, {50, 30}, {0, 30}, {0, 0}};
        // Each side gives 100 points from its first corner up to just short of the next, which the
        // following side supplies. With the closing corner that makes 401 points, to be reduced to
        // 5.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 100; ++i)
                rect << corners[c] + (corners[c + 1] - corners[c]) * (i / 100.0);
        rect << corners[4];
        auto e = createElementFromPolygon(rect, true, 0.02);
        auto path = std::dynamic_pointer_cast<PathGeometry const>(e->geometry());
        REQUIRE(path.get());
        CHECK_FALSE(e->geometry()->isOpen());
        QPolygonF kept;
        // The close marker is a node of its own in the path and is left out of the corner count.
        for (const pathNode& n : path->nodes().data())
            if (n.type != pathNode::CLOSE)
                kept << QPointF(n.point.x, n.point.y);
        // Corners only; the closing point repeats the first.
        CHECK(kept.size() == 5);
        for (const QPointF& c : corners)
            CHECK(kept.contains(c));
    }
    SUBCASE("closing needs three nodes")
    {
        // Closing is requested, but two points enclose nothing, so the path stays open. With the
        // third point below, the flag decides.
        auto e =
            createElementFromPolygon(QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(4, 4)}), true, 0.02);
        CHECK(e->geometry()->isOpen());
        auto open = createElementFromPolygon(
            QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(4, 4), QPointF(8, 0)}), false, 0.02);
        CHECK(open->geometry()->isOpen());
        auto shut = createElementFromPolygon(
            QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(4, 4), QPointF(8, 0)}), true, 0.02);
        CHECK_FALSE(shut->geometry()->isOpen());
    }
}

TEST_CASE("element helpers: copies get group identifiers of their own")
{
    auto a = square(0, 0), b = square(20, 0), c = square(40, 0);
    a->setGroups({"{in}", "{out}"});
    b->setGroups({"{out}"});
    // The clones have element ids of their own but still carry the originals' group ids, which
    // would tie them to the originals.
    DocElementList copies{a->cloneWithNewId(), b->cloneWithNewId(), c->cloneWithNewId()};
    renewGroupIds(copies);
    const QStringList ga = copies[0]->groups(), gb = copies[1]->groups();
    REQUIRE(ga.size() == 2);
    REQUIRE(gb.size() == 1);
    // An old id is replaced by the same new one in all copies: the first two shared {out} and must
    // still share a group afterwards.
    CHECK(ga.last() == gb.last());
    CHECK(ga.last() != "{out}");
    CHECK(ga.first() != "{in}");
    CHECK(ga.last().size() == 38);
    CHECK_FALSE(copies[2]->isGrouped());
    // The lists of the originals must not be touched through the copies.
    CHECK(a->groups() == QStringList{"{in}", "{out}"});
}
