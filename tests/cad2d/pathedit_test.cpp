/*
 * Checks the editing operations of path: changing node kinds, moving nodes and handles, selecting,
 * inserting and deleting. A table of small edits runs first, each on a fresh closed square or open
 * five-node path; longer scenarios follow as tests of their own. Two storage rules lie behind most
 * expected values. A node record holds the segment that ends in it, so its cp2 is its own incoming
 * handle, while its outgoing handle is cp1 of the next record. A closed path stores its start
 * vertex twice, in node 0 and in the record before CLOSE, and edits must keep both in step.
 */
#include "cad2d/path.h"
#include "pathtest.h"

#include "geom/Bezier.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace pathtest;

namespace {

// Corners of closedSquare in node order: A is the start, B, C and D are nodes 1 to 3.
const Point2d A(0, 0), B(10, 0), C(10, 10), D(0, 10);

// The square's start vertex is node 0 and node 4 (count-2); node 5 is the CLOSE record.
struct EditCase
{
    const char* name;
    bool closed; // closedSquare, else openFive
    // An edit may hold checks of its own, for return values and intermediate states that the check
    // function, which gets only the finished path, could not see.
    std::function<void(path&)> edit;
    std::function<void(const path&)> check;
};

} // namespace

TEST_CASE("node kind changes, handles and selection on a closed square and an open path")
{
    const EditCase cases[] = {
        {"makeSharp(0) acts on the start vertex's last record", true,
         [](path& p) {
             // Both handles of the start vertex are pulled off it first, so that the checks can
             // tell a real retraction from handles that already lay on A.
             p.nodeRef(4).cp2 = {1, -1};
             p.nodeRef(1).cp1 = {2, 1};
             p.nodeRef(0).behaviour = pathNode::SMOOTH;
             p.nodeRef(4).behaviour = pathNode::SMOOTH;
             p.makeSharp(0);
         },
         [](const path& p) {
             CHECK(p.node(4).cp2.IsIdentical(A));
             CHECK(p.node(1).cp1.IsIdentical(A));
             CHECK(p.node(4).behaviour == pathNode::SHARP);
             CHECK(p.node(0).behaviour == pathNode::SHARP);
             // Retracting the handles changes no segment type: lines stay LINETO and the closing
             // segment stays a cubic.
             CHECK(types(p) == std::vector<std::int32_t>{0, 1, 1, 1, 3, 4});
         }},
        {"makeCusp(0) of an open path keeps the MOVETO", false, [](path& p) { p.makeCusp(0); },
         [](const path& p) {
             // A cusp turns the segments that meet at the node into cubics. Node 0 of an open path
             // has no incoming segment, and it must stay a MOVETO or the path would lose its
             // start.
             CHECK(p.node(0).type == pathNode::MOVETO);
             CHECK(p.node(0).behaviour == pathNode::CUSP);
             CHECK(near(p.node(1).cp1, {0.33, 0}));
             CHECK(p.node(1).type == pathNode::CUBICTO);
         }},
        {"makeCusp of a corner places handles at a third of each side", true, [](path& p) { p.makeCusp(2); },
         [](const path& p) {
             CHECK(p.node(2).type == pathNode::CUBICTO);
             // The factor is 0.33, not an exact third: 0.33 * 10 = 3.3 back from C towards B gives
             // (10, 6.7), and the same distance towards D gives (6.7, 10).
             CHECK(near(p.node(2).cp2, {10, 6.7}));
             CHECK(near(p.node(3).cp1, {6.7, 10}));
             CHECK(p.node(3).type == pathNode::CUBICTO);
         }},
        {"makeSmooth of a corner: handles of 0.2 of the mean side along the neighbours' chord", true,
         [](path& p) { p.makeSmooth(2); },
         [](const path& p) {
             // g = D - C = (-10, 0), h = C - B = (0, 10): dir (-10, 10), length 0.2 * 10.
             const double k = 2.0 / std::sqrt(2.0);
             // The components are 2 / sqrt(2) = 1.414, so the outgoing handle is (8.586, 11.414)
             // and the incoming one (11.414, 8.586), opposite each other through C.
             CHECK(near(p.node(3).cp1, {10 - k, 10 + k}));
             CHECK(near(p.node(2).cp2, {10 + k, 10 - k}));
             CHECK(p.node(2).behaviour == pathNode::SMOOTH);
             CHECK(p.isSmooth(2));
         }},
        {"makeSmooth(0) of a closed path writes the start vertex's last record and both behaviours", true,
         [](path& p) { p.makeSmooth(0); },
         [](const path& p) {
             CHECK(p.node(0).type == pathNode::MOVETO);
             CHECK(p.node(4).type == pathNode::CUBICTO);
             CHECK(p.node(0).behaviour == pathNode::SMOOTH);
             CHECK(p.isSmooth(0));
             const double k = 2.0 / std::sqrt(2.0);
             // The neighbours of the start vertex are D, through the closing segment, and B. Their
             // chord runs along (10, -10), so the outgoing handle goes to (1.414, -1.414) and the
             // incoming one to the mirrored point.
             CHECK(near(p.node(1).cp1, {k, -k}));
             CHECK(near(p.node(4).cp2, {-k, k}));
         }},
        {"makeLine straightens a cubic at the thirds; refused on the MOVETO and CLOSE", false,
         [](path& p) {
             CHECK(p.makeLine(2));
             CHECK_FALSE(p.makeLine(0));
             CHECK_FALSE(p.makeLine(5));
         },
         [](const path& p) {
             CHECK(p.node(2).type == pathNode::LINETO);
             // The segment runs from (1, 0) to (2, 0); 0.33 and 0.66 of its length of 1 give 1.33
             // and 1.66.
             CHECK(near(p.node(2).cp1, {1.33, 0}));
             CHECK(near(p.node(2).cp2, {1.66, 0}));
             CHECK(p.node(0).type == pathNode::MOVETO);
             CHECK(p.isStraight(2));
         }},
        {"applyBehaviour on a LINETO puts its handles on the chord and makes it sharp", false,
         [](path& p) {
             p.nodeRef(3).cp1 = {5, 5};
             p.nodeRef(3).behaviour = pathNode::SMOOTH;
             p.applyBehaviour(3);
         },
         [](const path& p) {
             // The segment type outranks the stored behaviour: a line cannot carry a bent handle,
             // so cp1 returns from (5, 5) to 2 + 0.33 and the node ends up SHARP.
             CHECK(near(p.node(3).cp1, {2.33, 0}));
             CHECK(near(p.node(3).cp2, {2.66, 0}));
             CHECK(p.node(3).behaviour == pathNode::SHARP);
             CHECK(p.node(3).type == pathNode::LINETO);
         }},
        {"applyBehaviour ALIGNED keeps handle lengths, SMOOTH averages them", false,
         [](path& p) {
             // Node 2 at (2, 0): incoming handle from (1, -1), outgoing towards (4, 1).
             p.nodeRef(2).cp2 = {1, -1};
             p.nodeRef(3).cp1 = {4, 1};
             p.nodeRef(2).behaviour = pathNode::ALIGNED;
             p.applyBehaviour(2);
         },
         [](const path& p) {
             // e = (2, 1), f = (1, 1): the mean direction (1.5, 1), each handle keeps its length.
             const Point2d g = Point2d(1.5, 1) / Point2d(1.5, 1).Length();
             // The unit direction is (0.832, 0.555). The outgoing handle of length 2.236 ends near
             // (3.861, 1.240), the incoming one of length 1.414 near (0.823, -0.784).
             CHECK(near(p.node(3).cp1, Point2d(2, 0) + g * std::sqrt(5.0)));
             CHECK(near(p.node(2).cp2, Point2d(2, 0) - g * std::sqrt(2.0)));
         }},
        {"applyBehaviours on a CLOSE record leaves node 1 alone", true,
         [](path& p) {
             // Node 1 has to be a cubic here: on a LINETO, applyBehaviour would itself put cp1 at
             // 0.33 of the chord, and the check could not show whether the CLOSE record had
             // disturbed it.
             p.makeSmooth(1);
             p.nodeRef(1).behaviour = pathNode::CUSP;
             // Stored or transformed data may leave anything in the CLOSE record.
             p.nodeRef(5).cp2 = {3, 3};
             p.applyBehaviours();
         },
         [](const path& p) {
             // Node 1's cp1 is the outgoing handle of the start vertex. Treating CLOSE as an
             // ordinary node would wrap round to this handle and align it with the stray (3, 3).
             CHECK(near(p.node(1).cp1, {0, 0}));
         }},
        {"makeCubicNodesSymmetric smooths the cubics only", false,
         [](path& p) { p.makeCubicNodesSymmetric(); },
         [](const path& p) {
             CHECK(p.node(2).behaviour == pathNode::SMOOTH);
             CHECK(p.node(4).behaviour == pathNode::SMOOTH);
             CHECK(p.node(1).behaviour == pathNode::SHARP);
             CHECK(p.isStraight(1));
             // The outgoing handle of the now smooth node 2 is stored in this line's record, yet
             // it must not bend the line.
             CHECK(p.isStraight(3));
             CHECK(p.isStraight(4)); // a straight cubic keeps its straight handles
         }},
        {"selection writes and reads both records of the start vertex", true,
         [](path& p) {
             // The selection is made through the second record of the start vertex and read back
             // through node 0 below.
             p.setSelected(4, true);
             p.setSelected(2, true);
         },
         [](const path& p) {
             CHECK(p.node(0).selected);
             CHECK(p.node(4).selected);
             CHECK(p.isSelected(0));
             CHECK(p.isSelected(2));
             CHECK_FALSE(p.isSelected(1));
             CHECK_FALSE(p.node(5).selected);
         }},
        {"selectAllNodes skips the CLOSE record, clearSelection clears all", true,
         [](path& p) {
             p.selectAllNodes();
             for (int i = 0; i < 5; ++i)
                 CHECK(p.node(i).selected);
             CHECK_FALSE(p.node(5).selected);
             p.clearSelection();
         },
         [](const path& p) {
             for (const pathNode& n : p.data())
                 CHECK_FALSE(n.selected);
         }},
        {"setNodePoint and setControlPoint on index 0 write both records", true,
         [](path& p) {
             p.setNodePoint(0, -1, -1);
             // Here false picks cp2, and for index 0 that is the cp2 in the record before CLOSE.
             // The flag of moveHandle runs the other way: there true means cp2.
             p.setControlPoint(0, false, -2, -2);
         },
         [](const path& p) {
             CHECK(p.node(0).point.IsIdentical({-1, -1}));
             CHECK(p.node(4).point.IsIdentical({-1, -1}));
             CHECK(p.node(4).cp2.IsIdentical({-2, -2}));
             CHECK(p.controlPoint(0, false).IsIdentical({-2, -2}));
             CHECK(p.nodePoint(5).IsIdentical({0, 0}));
             CHECK(p.controlPoint(5, true).IsIdentical({0, 0}));
         }},
        {"moveNodeBy carries both handles that touch the node", false, [](path& p) { p.moveNodeBy(2, 1, 2); },
         [](const path& p) {
             CHECK(p.node(2).point.IsIdentical({3, 2}));
             // The incoming handle (1.7, 0.5) shifts by (1, 2). The outgoing one is cp1 of node 3,
             // which lay on the node at (2, 0) and follows it to (3, 2).
             CHECK(near(p.node(2).cp2, {2.7, 2.5}));
             CHECK(near(p.node(3).cp1, {3, 2}));
             CHECK(near(p.node(2).cp1, {1.3, 0.5})); // the handle of node 1 stays
         }},
        {"moveNodeBy(0) of a closed path moves the start vertex whole", true,
         [](path& p) { p.moveNodeBy(0, 1, 1); },
         [](const path& p) {
             CHECK(p.node(0).point.IsIdentical({1, 1}));
             CHECK(p.node(4).point.IsIdentical({1, 1}));
             // The closing cubic keeps its handles at exact thirds, so the incoming handle starts
             // at (0, 3.333) and moves by (1, 1).
             CHECK(near(p.node(4).cp2, {1, 1 + 10.0 / 3.0}));
             CHECK(near(p.node(1).cp1, {1, 1}));
         }},
        {"moveHandle mirrors through a smooth node", false,
         [](path& p) {
             p.nodeRef(2).behaviour = pathNode::SMOOTH;
             p.moveHandle(2, true, 1, -1);
         },
         [](const path& p) {
             CHECK(p.node(2).cp2.IsIdentical({1, -1}));
             // The opposite handle is twice the node minus the moved handle: 2 * (2, 0) - (1, -1)
             // = (3, 1).
             CHECK(near(p.node(3).cp1, {3, 1}));
         }},
        {"moveHandle leaves the opposite handle of a cusp", false,
         [](path& p) {
             p.nodeRef(2).behaviour = pathNode::CUSP;
             p.moveHandle(2, true, 1, -1);
         },
         [](const path& p) {
             CHECK(p.node(2).cp2.IsIdentical({1, -1}));
             CHECK(near(p.node(3).cp1, {2, 0}));
         }},
        {"moveHandle of an outgoing handle mirrors into the previous smooth node", false,
         [](path& p) {
             p.nodeRef(2).behaviour = pathNode::ALIGNED;
             p.moveHandle(3, false, 3, 1);
         },
         [](const path& p) {
             CHECK(p.node(3).cp1.IsIdentical({3, 1}));
             // An ALIGNED node gets a full mirror image here: the incoming handle takes the new
             // length of 1.414 and does not keep its earlier 0.58.
             CHECK(near(p.node(2).cp2, {1, -1}));
         }},
        {"indices outside the node list change nothing", false,
         [](path& p) {
             // openFive has nodes 0 to 4, so 5 is the first index past the end; -1 and 100 cover
             // the other side and a distant value.
             for (int i : {-1, 5, 100}) {
                 p.applyBehaviour(i);
                 p.makeSharp(i);
                 p.makeCusp(i);
                 p.makeSmooth(i);
                 CHECK_FALSE(p.makeLine(i));
                 CHECK_FALSE(p.isSmooth(i));
                 CHECK_FALSE(p.isStraight(i));
                 p.setSelected(i, true);
                 CHECK_FALSE(p.isSelected(i));
                 CHECK(p.nodePoint(i).IsIdentical({0, 0}));
                 p.setNodePoint(i, 9, 9);
                 CHECK(p.controlPoint(i, true).IsIdentical({0, 0}));
                 p.setControlPoint(i, true, 9, 9);
                 p.moveNodeBy(i, 1, 1);
                 p.moveHandle(i, true, 9, 9);
                 Point2d m;
                 CHECK_FALSE(p.segmentMidpoint(i, m));
                 p.removeNodeAt(i);
             }
         },
         [](const path& p) { CHECK(identical(p, openFive())); }},
    };
    for (const EditCase& c : cases) {
        // The name is captured so that a failure in this shared loop tells which case it came
        // from.
        CAPTURE(std::string(c.name));
        path p = c.closed ? closedSquare() : openFive();
        c.edit(p);
        c.check(p);
    }
}

TEST_CASE("segmentMidpoint is the point at half the parameter")
{
    const path p = openFive();
    Point2d m;
    CHECK_FALSE(p.segmentMidpoint(0, m));
    REQUIRE(p.segmentMidpoint(2, m));
    // For the control points (1, 0), (1.3, 0.5), (1.7, 0.5) and (2, 0), half the parameter gives x
    // = (1 + 3.9 + 5.1 + 2) / 8 = 1.5 and y = 3 * (0.5 + 0.5) / 8 = 0.375.
    CHECK(near(m, {1.5, 0.375}));
    REQUIRE(p.segmentMidpoint(1, m));
    CHECK(near(m, {0.5, 0}));
    const path sq = closedSquare();
    CHECK_FALSE(sq.segmentMidpoint(5, m));
}

TEST_CASE("isStraight: control points on the chord, both sides of the 1e-8 limit")
{
    path p = openFive();
    CHECK(p.isStraight(1));
    // Node 4 is stored as a cubic; what counts is where the handles lie, not the type.
    CHECK(p.isStraight(4));
    CHECK_FALSE(p.isStraight(2));
    CHECK_FALSE(p.isStraight(0));
    p.nodeRef(4).cp1.y = 0.5e-8;
    CHECK(p.isStraight(4));
    p.nodeRef(4).cp1.y = 2e-8;
    CHECK_FALSE(p.isStraight(4));
    // A handle beyond the end of the chord is measured from that end.
    p.nodeRef(4).cp1 = {5, 0};
    // The handle (5, 0) is in line with the chord but lies 1 past its end at (4, 0), far over the
    // limit.
    CHECK_FALSE(p.isStraight(4));
}

TEST_CASE("findOrInsertNode finds a near node or splits the nearest segment")
{
    SUBCASE("a node within the tolerance is returned and nothing inserted")
    {
        path p = closedSquare();
        // The point is 0.071 from B, inside the tolerance, so the existing node wins over a split
        // of either side.
        CHECK(p.findOrInsertNode(10.05, 0.05, 0.1) == 1);
        CHECK(identical(p, closedSquare()));
    }
    SUBCASE("the middle of a straight segment gives a LINETO with handles at the thirds")
    {
        path p = closedSquare();
        // The new node goes between B and C and takes index 2, which moves C and all records after
        // it up by one.
        REQUIRE(p.findOrInsertNode(10.05, 5, 0.1) == 2);
        CHECK(p.nodeCount() == 7);
        const pathNode& n = p.node(2);
        CHECK(n.type == pathNode::LINETO);
        CHECK(near(n.point, {10, 5}, 1e-6));
        CHECK(near(n.cp1, {10, 0.33 * 5}, 1e-6));
        CHECK(near(n.cp2, {10, 0.66 * 5}, 1e-6));
        // The second half gets fresh handles too. Without them its cp1 would still lie near B,
        // behind the new start of the segment.
        CHECK(near(p.node(3).cp1, {10, 5 + 0.33 * 5}, 1e-6));
        CHECK(near(p.node(3).cp2, {10, 5 + 0.66 * 5}, 1e-6));
        CHECK_FALSE(n.selected);
    }
    SUBCASE("a cubic is split by de Casteljau and keeps its shape")
    {
        path p = openFive();
        const path before = p;
        // The point at parameter 0.25 is about (1.241, 0.281). The query is lifted 0.001 off the
        // curve, so the node has to be projected back onto it.
        const Point2d onCurve = vx::Bezier::PointAt({1, 0}, {1.3, 0.5}, {1.7, 0.5}, {2, 0}, 0.25);
        REQUIRE(p.findOrInsertNode(onCurve.x, onCurve.y + 0.001, 0.01) == 2);
        CHECK(p.node(2).type == pathNode::CUBICTO);
        CHECK(p.node(2).behaviour == pathNode::SMOOTH);
        CHECK(near(p.node(2).point, onCurve, 1e-3));
        // Both halves follow the original curve.
        for (double t : {0.3, 0.7}) {
            const Point2d h1 = vx::Bezier::PointAt({1, 0}, p.node(2).cp1, p.node(2).cp2, p.node(2).point, t);
            const Point2d h2 = vx::Bezier::PointAt(p.node(2).point, p.node(3).cp1, p.node(3).cp2, {2, 0}, t);
            double u = 0;
            // Points of each half are projected onto the original cubic. Checking them away from
            // the shared node shows that the handles were split correctly and not only the
            // position.
            CHECK(vx::Bezier::NearestPoint({1, 0}, {1.3, 0.5}, {1.7, 0.5}, {2, 0}, h1, u, 15).Distance(h1) <
                  1e-4);
            CHECK(vx::Bezier::NearestPoint({1, 0}, {1.3, 0.5}, {1.7, 0.5}, {2, 0}, h2, u, 15).Distance(h2) <
                  1e-4);
        }
    }
    SUBCASE("nothing within the tolerance, a zero tolerance, or too few nodes")
    {
        path p = closedSquare();
        CHECK(p.findOrInsertNode(5, 5, 0.1) == -1);
        CHECK(p.findOrInsertNode(5, 0.2, 0.1) == -1); // just beyond, on the other side of it
        // The point lies exactly on the bottom edge, yet a tolerance of zero never matches.
        CHECK(p.findOrInsertNode(5, 0, 0) == -1);
        CHECK(identical(p, closedSquare()));
        // This call does insert a node, so it has to come after the comparison with the untouched
        // square.
        CHECK(p.findOrInsertNode(5, 0.09, 0.1) == 1);
        path one;
        one.moveTo(0, 0);
        // The query hits the single node exactly, but a path with fewer than two nodes has no
        // segment and returns -1.
        CHECK(one.findOrInsertNode(0, 0, 1) == -1);
    }
    SUBCASE("insertNodeAt puts the new node exactly on the point")
    {
        path p = closedSquare();
        REQUIRE(p.insertNodeAt(5, 0.05, 0.1) == 1);
        // findOrInsertNode would leave the node on the edge at (5, 0); insertNodeAt then moves it
        // to the requested point.
        CHECK(p.node(1).point.IsIdentical({5, 0.05}));
        CHECK(p.insertNodeAt(20, 20, 0.1) == -1);
    }
}

TEST_CASE("deleteNodes keeps the path well formed")
{
    SUBCASE("the start vertex of a closed square: a closed triangle from the former node 1")
    {
        path p = closedSquare();
        p.setSelected(0, true);
        CHECK(p.deleteNodes());
        REQUIRE(p.isClosed());
        // The former node 1 becomes the MOVETO, C and D stay lines, and the closing cubic now ends
        // at B instead of A.
        CHECK(types(p) == std::vector<std::int32_t>{0, 1, 1, 3, 4});
        CHECK(p.node(0).point.IsIdentical(B));
        CHECK(p.node(1).point.IsIdentical(C));
        CHECK(p.node(2).point.IsIdentical(D));
        CHECK(p.node(3).point.IsIdentical(B));
        // The closing cubic used to run from D to A. Its handles have to be laid on the new chord
        // from D to B, or the triangle would have a bent side.
        for (int i = 1; i <= 3; ++i)
            CHECK(p.isStraight(i));
    }
    SUBCASE("a middle corner of a closed square leaves the other corners in place")
    {
        path p = closedSquare();
        p.setSelected(2, true);
        CHECK(p.deleteNodes());
        CHECK(types(p) == std::vector<std::int32_t>{0, 1, 1, 3, 4});
        CHECK(points(p)[0].IsIdentical(A));
        CHECK(points(p)[1].IsIdentical(B));
        CHECK(points(p)[2].IsIdentical(D));
        CHECK(points(p)[3].IsIdentical(A));
        CHECK(p.isStraight(2)); // B to D, straightened again
        CHECK(p.isStraight(3));
    }
    SUBCASE("every node of an open path, and nothing selected")
    {
        path p = openFive();
        // False means that nothing was selected, but an empty path returns true below, so the
        // result does not say that nodes were removed.
        CHECK_FALSE(p.deleteNodes());
        CHECK(identical(p, openFive()));
        p.selectAllNodes();
        CHECK(p.deleteNodes());
        CHECK(p.isEmpty());
        path empty;
        CHECK(empty.deleteNodes());
    }
    SUBCASE("the first nodes of an open path: the next unselected node starts it")
    {
        path p = openFive();
        p.setSelected(0, true);
        p.setSelected(1, true);
        p.setSelected(3, true);
        CHECK(p.deleteNodes());
        REQUIRE(p.nodeCount() == 2);
        CHECK(p.node(0).type == pathNode::MOVETO);
        // Node 2 was a cubic. As the first survivor it turns into the MOVETO, and its incoming
        // segment goes with it.
        CHECK(p.node(0).point.IsIdentical({2, 0}));
        CHECK(p.node(1).point.IsIdentical({4, 0}));
    }
    SUBCASE("all but one vertex of a closed square collapses to nothing drawable")
    {
        path p = closedSquare();
        p.selectAllNodes();
        CHECK(p.deleteNodes());
        CHECK(p.isEmpty());
    }
    SUBCASE("a path holding only a CLOSE record is never written outside its nodes")
    {
        pathNode close;
        close.type = pathNode::CLOSE;
        // For a closed path index 0 also stands for the record at count - 2, which is -1 when
        // CLOSE is the only node. Each call below has to notice this before it writes.
        path p(QVector<pathNode>{close});
        p.setSelected(0, true);
        p.setNodePoint(0, 1, 1);
        p.setControlPoint(0, true, 1, 1);
        p.makeSharp(0);
        p.moveNodeBy(0, 1, 1);
        CHECK(p.nodeCount() == 1);
        CHECK(p.node(0).point.IsIdentical({0, 0}));
        CHECK(p.node(0).type == pathNode::CLOSE);
    }
}

TEST_CASE("removeNodeAt and removeLast repair nothing")
{
    path p = openFive();
    p.removeNodeAt(0);
    CHECK(p.nodeCount() == 4);
    // Unlike deleteNodes, removeNodeAt does not promote the next node to a MOVETO; a caller that
    // needs a drawable path has to see to that.
    CHECK(p.node(0).type == pathNode::LINETO);
    p.removeLast();
    p.removeLast();
    p.removeLast();
    p.removeLast();
    CHECK(p.isEmpty());
    // One removal more than there are nodes: on an empty path the call does nothing.
    p.removeLast();
    CHECK(p.isEmpty());
}

TEST_CASE("deleting a corner picked on the canvas leaves the other corners of a rectangle in place")
{
    const std::vector<Point2d> corners{{5, 5}, {35, 5}, {35, 25}, {5, 25}};
    for (std::size_t gone = 0; gone < corners.size(); ++gone) {
        CAPTURE(gone);
        path p;
        p.moveTo(corners[0].x, corners[0].y);
        for (std::size_t k = 1; k < corners.size(); ++k)
            p.lineTo(corners[k].x, corners[k].y);
        p.close();
        // The pointer lands near the corner, as a click does.
        const int index = p.findOrInsertNode(corners[gone].x + 0.2, corners[gone].y - 0.1, 0.5);
        REQUIRE(index >= 0);
        const int before = p.nodeCount();
        p.setSelected(index, true);
        REQUIRE(p.deleteNodes());
        // This holds for the start corner as well: its two records are selected together, but the
        // new start vertex again needs two, so the net loss is one.
        CHECK(p.nodeCount() == before - 1);
        REQUIRE(p.isClosed());

        std::vector<Point2d> kept;
        // The three corners after the deleted one, in cyclic order: for gone = 1 they are 2, 3 and
        // 0. Neighbours in this list, with the wrap from last to first, are the sides of the
        // remaining triangle.
        for (std::size_t k = 1; k <= 3; ++k)
            kept.push_back(corners[(gone + k) % 4]);
        const CPolyline2d line = p.toPolyline(0.001);
        // Three corners plus the repeated start point of a closed outline.
        REQUIRE(line.Size() >= 4);
        for (const Point2d& c : kept) {
            const bool present = std::any_of(line.GetPoints().begin(), line.GetPoints().end(),
                                             [&](const Point2d& q) { return q.Distance(c) < 1e-9; });
            CHECK(present);
        }
        // Being near the removed corner counts as failure too, since a leftover handle could still
        // pull the outline towards it.
        for (const Point2d& q : line.GetPoints())
            CHECK(q.Distance(corners[gone]) > 1.0);
        // The segment after a deleted node keeps its control points: the closing cubic, which
        // follows the last corner, stays curved between its new ends; straight lines stay straight.
        if (gone == 3)
            continue;
        for (const Point2d& q : line.GetPoints()) {
            double nearest = 1e9;
            for (std::size_t k = 0; k < 3; ++k) {
                const Point2d a = kept[k], b = kept[(k + 1) % 3];
                const Point2d d = b - a;
                // The position along the side is the projection (q - a) . d / |d|^2. From a = (5,
                // 5) with d = (30, 0), the point (20, 5) gives 15 * 30 / 900 = 0.5. Clamping to
                // 0..1 measures to the side itself and not to its extension.
                const double t =
                    std::clamp(((q - a).x * d.x + (q - a).y * d.y) / (d.x * d.x + d.y * d.y), 0.0, 1.0);
                nearest = std::min(nearest, q.Distance(a + d * t));
            }
            CHECK(nearest < 1e-6);
        }
    }
}
