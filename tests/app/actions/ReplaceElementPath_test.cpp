/*
 * Checks replaceElementPathAction, which turns a pick near an outline into an undo step that cuts
 * the outline there. A closed outline becomes one open path starting and ending at the cut; an
 * open one is split, the element keeping the first part and a new element taking the second. The
 * function gets the element, the picked point and a tolerance, and gives null when no cut is
 * possible. The cases run the step with pushUndo and read the result back as node coordinates.
 */
#include "actions/ReplaceElementPath.h"

#include "actionfixture.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <QFont>

using namespace actiontests;

namespace {

std::shared_ptr<DocElementEx> element(ElementGeometryPtr g)
{
    return DocElementEx::create(DocElementEx::newId(), std::move(g));
}

// An open polyline through the given x values on y = 0.
std::shared_ptr<DocElementEx> openPath(const std::vector<double>& xs)
{
    path p;
    p.moveTo(xs[0], 0);
    for (size_t i = 1; i < xs.size(); ++i)
        p.lineTo(xs[i], 0);
    return createPathElement(p);
}

// Stops the test unless the geometry consists of exactly one path, so callers can use the result
// without checking.
path onlyPath(const std::shared_ptr<DocElementEx>& e)
{
    const auto paths = e->geometry()->paths();
    REQUIRE(paths.size() == 1);
    return paths[0];
}

// Only x is kept, which is enough because the open paths here run along y = 0.
std::vector<double> xsOf(const path& p)
{
    std::vector<double> out;
    for (int i = 0; i < p.nodeCount(); ++i)
        out.push_back(p.node(i).point.x);
    return out;
}

} // namespace

TEST_CASE("a closed outline opens at the picked node")
{
    struct Case
    {
        const char* name;
        ElementGeometryPtr geometry;
    };
    const std::vector<Case> cases = {
        {"circle", CircleGeometry::create(0, 0, 10)},
        {"rectangle", RectangleGeometry::create(RectangleGeometry::Square, {}, 0, 0, 20, 10, 0, 0)},
        {"regular polygon", RegularPolygonGeometry::create(6, {}, Point2d(0, 0), 10, 0)},
    };
    doctests::DocFixture f;
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        auto e = element(c.geometry);
        f.doc->addElement(e);
        const path before = onlyPath(e);
        REQUIRE(before.isClosed());
        const Point2d node = before.node(1).point;
        // The pick is 0.01 beside the node with a reach of 0.1, so the cut has to snap to the
        // node: the ends are compared with it to within 1e-9.
        auto step = replaceElementPathAction(e, node.x + 0.01, node.y, 0.1);
        REQUIRE(step);
        CHECK(step->name == "Change Geometry");
        f.doc->pushUndo(step);
        CHECK(QString(e->geometry()->typeName()) == "path");
        CHECK(e->geometry()->isOpen());
        const path after = onlyPath(e);
        CHECK(after.firstPoint().Distance(node) < 1e-9);
        CHECK(after.lastPoint().Distance(node) < 1e-9);
        // The document is shared by all rows and keeps earlier elements. The last one must still
        // be e, as opening an outline adds no element.
        CHECK(f.doc->elements().back() == e);
        f.doc->undo();
        // Undo puts back the very geometry object, so a circle is a circle again and not a path of
        // the same shape.
        CHECK(e->geometry() == c.geometry);
    }
}

TEST_CASE("a closed path picked on a segment gets a node there and opens at it")
{
    doctests::DocFixture f;
    auto e = doctests::square(0, 0, 10); // closed polygon path
    f.doc->addElement(e);
    // The pick is 0.02 off the middle of the side from (0, 0) to (10, 0), far from any corner, so
    // a node has to be made at about x = 5.
    auto step = replaceElementPathAction(e, 5, 0.02, 0.1);
    REQUIRE(step);
    f.doc->pushUndo(step);
    const path after = onlyPath(e);
    CHECK_FALSE(after.isClosed());
    CHECK(after.firstPoint().x == doctest::Approx(5).epsilon(1e-3));
    CHECK(after.firstPoint().y == doctest::Approx(0).epsilon(1e-3));
    CHECK(after.lastPoint().Distance(after.firstPoint()) < 1e-9);
    // Four corners plus the new node, which is both ends.
    CHECK(after.nodeCount() == 6);
}

TEST_CASE("an open path splits into the element and a new one")
{
    doctests::DocFixture f;
    auto e = openPath({0, 10, 20, 30, 40});
    f.doc->addElement(e);
    const auto old = e->geometry();
    auto step = replaceElementPathAction(e, 20, 0.05, 0.5);
    REQUIRE(step);
    f.doc->pushUndo(step);
    const auto all = f.doc->elements();
    REQUIRE(all.size() == 2);
    CHECK(all[0] == e);
    // The node at 20 ends the first part and also starts the second, so no length is lost between
    // them.
    CHECK(xsOf(onlyPath(e)) == std::vector<double>{0, 10, 20});
    const path second = onlyPath(all[1]);
    CHECK(xsOf(second) == std::vector<double>{20, 30, 40});
    CHECK(second.node(0).type == pathNode::MOVETO);
    f.doc->undo();
    CHECK(f.doc->elements().size() == 1);
    CHECK(e->geometry() == old);
    f.doc->redo();
    // Redo brings back the same new element instead of making another, so pointers to it stay good
    // across undo and redo.
    CHECK(f.doc->elements()[1] == all[1]);
}

TEST_CASE("of two nodes within the tolerance the nearer is cut")
{
    doctests::DocFixture f;
    // Both 10 and 10.3 are within 0.5 of either pick, so taking the first node in reach would give
    // the wrong cut in one of the two checks.
    auto e = openPath({0, 10, 10.3, 20, 30});
    f.doc->addElement(e);
    // 10.2 is 0.2 from node 1 and 0.1 from node 2.
    f.doc->pushUndo(replaceElementPathAction(e, 10.2, 0, 0.5));
    CHECK(xsOf(onlyPath(e)) == std::vector<double>{0, 10, 10.3});
    // 10.1 is nearer node 1.
    auto g = openPath({0, 10, 10.3, 20, 30});
    f.doc->addElement(g);
    f.doc->pushUndo(replaceElementPathAction(g, 10.1, 0, 0.5));
    CHECK(xsOf(onlyPath(g)) == std::vector<double>{0, 10});
}

TEST_CASE("cuts that are refused")
{
    struct Case
    {
        const char* name;
        std::shared_ptr<DocElementEx> element;
        double x, y, tolerance;
    };
    // A cut at either end of an open path would leave a part without a segment. The circle picked
    // at 10.6 lies 0.6 outside its radius of 10, more than the 0.5 allowed. Text is refused even
    // with a huge reach, and a line even in its middle.
    const std::vector<Case> cases = {
        {"open path at its last node", openPath({0, 10, 20}), 20, 0, 0.5},
        {"open path at its first node", openPath({0, 10, 20}), 0, 0, 0.5},
        {"open path on its first segment is fine, so just off the tolerance", openPath({0, 10, 20}), 5, 0.6,
         0.5},
        {"line in its middle", element(LineGeometry::create(0, 0, 10, 0)), 5, 0, 0.5},
        {"line at an end", element(LineGeometry::create(0, 0, 10, 0)), 10, 0, 0.5},
        // The circle's closing record lies at the origin: picking the centre is no cut.
        {"circle picked at its centre", element(CircleGeometry::create(0, 0, 10)), 0, 0, 0.5},
        {"circle beyond the tolerance", element(CircleGeometry::create(0, 0, 10)), 10.6, 0, 0.5},
        {"no reach", element(CircleGeometry::create(0, 0, 10)), 10, 0, 0},
        {"text", element(TextGeometry::create(QTransform(), "I", QFont(), 10, 0)), 0, 0, 1e6},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const auto before = c.element->geometry();
        CHECK_FALSE(replaceElementPathAction(c.element, c.x, c.y, c.tolerance));
        CHECK(c.element->geometry() == before);
    }
    // The same pick just inside the tolerance is cut.
    CHECK(replaceElementPathAction(openPath({0, 10, 20}), 5, 0.4, 0.5));
}
