// "Join": the tolerance ladder, closing a single path, the zoom question, the undo step and the
// availability test the Design tab shows its button by; the grid-indexed search against the
// pairwise rule on random layouts.
#include "../support/CommandDriver.h"
#include "edittests.h"
#include "pairwisejoin.h"

#include "commands/edit/CmdJoin.h"
#include "document/CADDoc.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/LineGeometry.h"

#include <doctest/doctest.h>

#include <random>

using namespace cmdtests;
using namespace edittests;

namespace {

// Checks joining at two levels. Some cases hand piece lists straight to CmdJoin::joinPaths and
// read the changed flag, the absorbed indexes and the resulting geometries; others select elements
// in a document, run the command by name and look at what is left there, at the boxes shown and at
// the undo names. The view's pixel size and the document's unit are state that the command reads,
// so a case sets them before the run. The last case feeds random pieces to both the command's
// search and a plain pairwise one and demands equal answers. The ladder used here is copied from
// the command itself, so the cases follow its rungs.
const std::vector<double> kLadder(std::begin(CmdJoin::kLadder), std::end(CmdJoin::kLadder));

// A driver whose view is zoomed in far enough that Join asks nothing.
struct JoinDriver : CommandDriver
{
    // The pixel size of 0.05 lies below 0.08, where the zoom question starts, so the ladder gets
    // no extra rung. Cases about the question set their own size after construction.
    JoinDriver()
    {
        doc()->setDisplayMM(true);
        view()->setPixelSize(0.05);
    }

    // The list order matters to callers: the first of several joined pieces is the one expected to
    // survive. The previous selection is replaced by the new elements.
    void place(const CADDoc::ElementList& elements)
    {
        doc()->addElements(elements);
        doc()->setSelectedElements(elements);
    }
};

// Builds the whole expected box text, including the driver's "? Join: " prefix. The gap comes in
// already formatted with its unit, so millimetre and inch cases share it.
QString question(const QString& gap)
{
    return "? Join: Would you like to include endpoints that appear to overlap in the window?\n\n"
           "This will include gaps up to " +
           gap + "?";
}

} // namespace

TEST_CASE("join ladder: the smallest gaps join first, over the rungs in order")
{
    SUBCASE("a gap of 0.03 mm waits for the 0.05 rung")
    {
        const std::vector<PathGeometry::ConstPtr> pieces{
            PathGeometry::fromPath(pathThrough({{0, 0}, {10, 0}})),
            PathGeometry::fromPath(pathThrough({{10.03, 0}, {20, 5}}))};
        // 0.03 is more than 0.025, so a ladder cut off there must leave both pieces alone; the
        // full one reaches 0.05 and joins them.
        CHECK_FALSE(CmdJoin::joinPaths(pieces, {0.01, 0.025}).changed);
        const CmdJoin::JoinResult r = CmdJoin::joinPaths(pieces, kLadder);
        CHECK(r.changed);
        // The absorbed list holds indexes into the input: piece 1 went into piece 0, which keeps
        // its own slot in the geometries.
        CHECK(r.absorbed == std::vector<int>{1});
        REQUIRE(bool(r.geometries[0]));
        // Two pieces of two nodes make three, not four: the ends on either side of the gap become
        // one node and no bridging segment is added.
        CHECK(r.geometries[0]->nodes().nodeCount() == 3);
        CHECK(r.geometries[0]->nodes().lastPoint().IsIdentical(Point2d(20, 5)));
    }
    SUBCASE("of two neighbours at one end, the one 0.005 mm away wins over the earlier one at 0.02")
    {
        const std::vector<PathGeometry::ConstPtr> pieces{
            PathGeometry::fromPath(pathThrough({{0, 0}, {10, 0}})),
            PathGeometry::fromPath(pathThrough({{10.02, 0}, {10.02, -10}})),
            PathGeometry::fromPath(pathThrough({{10.005, 0}, {10.005, 10}}))};
        const CmdJoin::JoinResult r = CmdJoin::joinPaths(pieces, kLadder);
        // Piece 2 is taken on the 0.01 rung. By the time 0.025 would admit piece 1, the end at x =
        // 10 has become an inner node, and the joined path now ends at (10.005, 10), far from
        // piece 1.
        CHECK(r.absorbed == std::vector<int>{2});
        REQUIRE(bool(r.geometries[0]));
        CHECK(r.geometries[0]->nodes().lastPoint().IsIdentical(Point2d(10.005, 10)));
        // Nothing is left near the second neighbour's end.
        CHECK((r.geometries[1] == pieces[1]));
    }
}

// The three gaps are 0.004 (A to B), 0.003 (B to C) and 0.006 (C to A), so each fits the smallest
// rung, and the last one has to close the path rather than join another piece.
TEST_CASE("join: C, A, B of one outline become one closed path held by C; one undo brings back all three")
{
    JoinDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {10, 10}});
    auto b = pathElement({{10, 10.004}, {0, 10}});
    auto c = pathElement({{0, 10.003}, {0, 0.006}});
    // The geometry pointers are kept from before the run, because the checks after undo compare
    // identity: the very same objects must come back, not equal copies.
    const auto ga = a->geometry(), gb = b->geometry(), gc = c->geometry();
    d.place({c, a, b});
    const int before = d.undoNames().size();

    const CommandResult r = d.run("Join");
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.boxes().isEmpty());
    REQUIRE(d.doc()->elements().size() == 1);
    // C was placed first, so its element carries the result while A and B leave the document.
    CHECK(d.doc()->elements()[0] == c);
    const auto joined = pathOf(c);
    REQUIRE(bool(joined));
    CHECK(joined->nodes().isClosed());
    CHECK(joined->boundingRect().width() == doctest::Approx(10));
    CHECK_FALSE(d.doc()->isSelected(a));
    CHECK(d.undoNames().size() == before + 1);
    CHECK(d.undoNames().last() == "Join Command");

    d.doc()->undo();
    const CADDoc::ElementList back = d.doc()->elements();
    REQUIRE(back.size() == 3);
    CHECK(back.contains(a));
    CHECK(back.contains(b));
    CHECK((a->geometry() == ga));
    CHECK((b->geometry() == gb));
    CHECK((c->geometry() == gc));
    // Redo must work on the restored elements too, leaving C alone and closed again.
    d.doc()->redo();
    CHECK(d.doc()->elements().size() == 1);
    CHECK(pathOf(c)->nodes().isClosed());
}

TEST_CASE("join: a single open path is closed, by moving its last point below 0.08 mm, by a segment above")
{
    // The gap is the distance from the last point (0, gap) back to the start. The values 0.0799
    // and 0.0801 bracket the limit between moving that point and adding a segment.
    struct Case
    {
        double gap;
        bool moved;
    };
    const Case cases[] = {{2.0, false}, {0.05, true}, {0.0799, true}, {0.0801, false}};
    for (const Case& k : cases) {
        CAPTURE(k.gap);
        JoinDriver d;
        auto e = pathElement({{0, 0}, {10, 0}, {10, 10}, {0, k.gap}});
        d.place({e});
        CHECK(d.run("Join").status == CommandResult::Ok);
        // A lone path is recorded under this name, whereas a selection with several open paths
        // gives "Join Command", even if only one of them closes.
        CHECK(d.undoNames().last() == "Change Geometry");
        const path& p = pathOf(e)->nodes();
        // With a gap of 0.05 the fourth point moves to the start, giving four drawn nodes and the
        // close, 5. With 0.0801 it stays and a fifth drawn node returns to the start, giving 6.
        REQUIRE(p.isClosed());
        // The drawn nodes before the close: the four points, plus the closing segment's.
        CHECK(p.nodeCount() == (k.moved ? 5 : 6));
        // The node before the close is the last drawn one. Both ways of closing must put it
        // exactly on the start, not merely within the tolerance.
        CHECK(p.node(p.nodeCount() - 2).point.IsIdentical(Point2d(0, 0)));
    }

    // The ends are only 0.01 apart, well under 0.08, but pulling them together would leave a path
    // with no length.
    SUBCASE("a path of two nodes stays as it was, yet the step is recorded")
    {
        JoinDriver d;
        auto e = pathElement({{0, 0}, {0, 0.01}});
        const path original = pathOf(e)->nodes();
        d.place({e});
        CHECK(d.run("Join").status == CommandResult::Ok);
        CHECK(d.undoNames().last() == "Change Geometry");
        CHECK(samePath(pathOf(e)->nodes(), original));
    }
}

TEST_CASE(
    "join: the zoom question comes only for 0.08 < pixel size < 1, and Yes adds the pixel size as a rung")
{
    struct Case
    {
        double pixel;
        bool asked;
    };
    // Both limits are exclusive: exactly 0.08 and exactly 1.0 ask nothing.
    const Case cases[] = {{0.08, false}, {0.0801, true}, {0.6, true}, {0.999, true}, {1.0, false}};
    for (const Case& k : cases) {
        CAPTURE(k.pixel);
        JoinDriver d;
        d.view()->setPixelSize(k.pixel);
        // Even a single open path is asked about.
        d.place({pathElement({{0, 0}, {10, 0}, {10, 10}})});
        CHECK(d.run("Join").status == CommandResult::Ok);
        CHECK(d.boxes().size() == (k.asked ? 1 : 0));
    }

    // The gap of 0.5 is beyond the fixed rungs but inside the pixel size of 0.6, so the answer
    // alone decides whether the pair joins.
    for (bool yes : {true, false}) {
        CAPTURE(yes);
        JoinDriver d;
        d.view()->setPixelSize(0.6);
        d.answerQuestions = {yes};
        auto a = pathElement({{0, 0}, {10, 0}});
        auto b = pathElement({{10.5, 0}, {20, 0}});
        d.place({a, b});
        const CommandResult r = d.run("Join");
        // After No a second box follows with the error, so only the first is compared with the
        // question.
        REQUIRE(d.boxes().size() >= 1);
        CHECK(d.boxes()[0] == question("0.6000 mm"));
        if (yes) {
            CHECK(r.status == CommandResult::Ok);
            CHECK(d.doc()->elements().size() == 1);
        } else {
            CHECK(r.status == CommandResult::Error);
            CHECK(r.message == "No vectors were close enough to join");
            CHECK(d.boxes().last() == "Error: No vectors were close enough to join");
            CHECK(d.doc()->elements().size() == 2);
        }
    }

    SUBCASE("an inch document is asked in inches")
    {
        JoinDriver d;
        d.doc()->setDisplayMM(false);
        // The pixel size stays in millimetres whatever the document displays; only the text is
        // converted: 0.6 / 25.4 = 0.0236 in.
        d.view()->setPixelSize(0.6);
        d.place({pathElement({{0, 0}, {10, 0}, {10, 10}})});
        d.run("Join");
        REQUIRE(d.boxes().size() == 1);
        CHECK(d.boxes()[0] == question("0.0236 in"));
    }
}

TEST_CASE("join: what it refuses, and a pair that only closes one of its own")
{
    SUBCASE("lines, circles and closed paths only")
    {
        JoinDriver d;
        auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(0, 0, 5));
        // A line has two loose ends, yet it does not count as an open vector here: only path
        // geometry does.
        auto line = DocElementEx::create(DocElementEx::newId(), LineGeometry::create(20, 20, 25, 25));
        d.place({circle, pathElement({{0, 0}, {5, 0}, {5, 5}}, true), line});
        const int before = d.undoNames().size();
        const CommandResult r = d.run("Join");
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == "No open vectors were selected");
        CHECK(d.undoNames().size() == before);
    }
    SUBCASE("open paths too far apart")
    {
        JoinDriver d;
        auto a = pathElement({{0, 0}, {10, 0}});
        // The gap of 0.09 just misses 0.08, and at a pixel size of 0.05 no question offers a wider
        // rung.
        auto b = pathElement({{10.09, 0}, {20, 0}});
        d.place({a, b});
        const auto ga = a->geometry(), gb = b->geometry();
        const int before = d.undoNames().size();
        const CommandResult r = d.run("Join");
        CHECK(r.message == "No vectors were close enough to join");
        CHECK(d.undoNames().size() == before);
        CHECK((a->geometry() == ga));
        CHECK((b->geometry() == gb));
    }
    SUBCASE("nothing joins, but one path's own ends lie 0.04 mm apart: it closes under \"Join Command\"")
    {
        JoinDriver d;
        auto a = pathElement({{0, 0}, {10, 0}, {10, 10}, {0, 0.04}});
        auto b = pathElement({{50, 0}, {60, 0}});
        // B's geometry is remembered to show that closing A leaves the other selected path
        // untouched, down to the same object.
        const auto gb = b->geometry();
        d.place({a, b});
        CHECK(d.run("Join").status == CommandResult::Ok);
        CHECK(d.undoNames().last() == "Join Command");
        CHECK(d.doc()->elements().size() == 2);
        const path& p = pathOf(a)->nodes();
        REQUIRE(p.isClosed());
        // Four drawn nodes plus the close: the last point moved from (0, 0.04) to the start, so no
        // segment was added.
        CHECK(p.nodeCount() == 5);
        CHECK(p.node(3).point.IsIdentical(Point2d(0, 0)));
        CHECK((b->geometry() == gb));
    }
}

TEST_CASE("join availability: the rule the Design tab shows the Join button by, at max(0.08 mm, pixel size)")
{
    JoinDriver d;
    // Selects the given elements and returns the command's own answer, after checking that the
    // window's availability agrees with it. Elements of earlier calls stay in the document, so the
    // answer must come from the selection alone.
    auto available = [&](const CADDoc::ElementList& selection) {
        d.doc()->clearSelection();
        d.doc()->addElements(selection);
        d.doc()->setSelectedElements(selection);
        const bool direct = CmdJoin::selectionHasOpenVectors(&d.window(), d.doc());
        CHECK(d.window().commandAvailable("Join") == direct);
        return direct;
    };
    auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(0, 0, 5));
    CHECK_FALSE(available({}));
    // A single open path selected alone is enough, however far apart its ends are, since Join can
    // close it. Next to a circle, as further down, its ends have to meet.
    CHECK(available({pathElement({{0, 0}, {1, 0}})}));
    CHECK_FALSE(available({pathElement({{0, 0}, {5, 0}, {5, 5}}, true)}));
    CHECK_FALSE(available({circle}));
    // Two pieces 0.09 mm apart: joinable only once the view shows more than 0.09 mm per pixel.
    const CADDoc::ElementList pair{pathElement({{0, 0}, {10, 0}}), pathElement({{10.09, 0}, {20, 0}})};
    // The tolerance is max(0.08, 0.05) = 0.08, short of the 0.09 gap; at a pixel size of 0.1 it
    // becomes 0.1 and the pair counts.
    d.view()->setPixelSize(0.05);
    CHECK_FALSE(available(pair));
    d.view()->setPixelSize(0.1);
    CHECK(available(pair));
    d.view()->setPixelSize(0.05);
    CHECK(available({pathElement({{0, 0}, {10, 0}}), pathElement({{10.079, 0}, {20, 0}})}));
    // Ends of one path that meet within the tolerance count, but only from three nodes on.
    CHECK(available({circle, pathElement({{0, 0}, {10, 0}, {0, 0.08}})}));
    CHECK_FALSE(available({circle, pathElement({{0, 0}, {0, 0.01}})}));
    // 0.081 is just over the tolerance, while the 0.08 in the check before still counts, so the
    // limit is inclusive.
    CHECK_FALSE(available({circle, pathElement({{0, 0}, {10, 0}, {0, 0.081}})}));
    CHECK_FALSE(CmdJoin::selectionHasOpenVectors(nullptr, nullptr));
}

namespace {

// Open polylines whose ends sit near a few shared ports, so that many ends lie within the rungs of
// each other, some exactly on a rung.
std::vector<PathGeometry::ConstPtr> randomPieces(std::mt19937_64& rng, int count, double offset)
{
    // The bounds are inclusive: 30 pieces share 11 ports, so some 60 ends crowd into a few spots
    // and compete for each other.
    std::uniform_int_distribution<int> port(0, count / 3);
    std::uniform_real_distribution<double> jitter(-0.06, 0.06);
    std::uniform_int_distribution<int> inner(0, 2);
    std::uniform_int_distribution<int> kind(0, 9);
    const double rungs[] = {0.01, 0.025, 0.05, 0.08};
    // Ports stand 3 mm apart in rows of seven, far more than the widest tolerance used, so only
    // ends at the same port can meet near the origin.
    auto portPoint = [&](int k) { return QPointF(offset + (k % 7) * 3.0, offset + (k / 7) * 3.0); };
    auto end = [&] {
        QPointF p = portPoint(port(rng));
        const int which = kind(rng);
        // Four draws in ten land here. Ends at 0.025 and 0.05 from the same port, for example, are
        // 0.025 apart, which tests the comparison at equality.
        if (which < 4)
            return p + QPointF(rungs[which], 0); // exactly on a rung
        return p + QPointF(jitter(rng), jitter(rng));
    };
    std::vector<PathGeometry::ConstPtr> pieces;
    for (int k = 0; k < count; ++k) {
        std::vector<QPointF> points{end()};
        // Inner points step on from the previous one: with two of them the steps are (3, 1.4) and
        // then (2, 0.7).
        for (int m = inner(rng); m > 0; --m)
            points.push_back(points.back() + QPointF(1.0 + m, 0.7 * m));
        points.push_back(end());
        if (kind(rng) == 0)
            points = {points.front()}; // no segment: never joins
        // One draw in ten marks the piece closed, so the searches also meet pieces that have no
        // free ends.
        pieces.push_back(PathGeometry::fromPath(pathThrough(points, kind(rng) == 1)));
    }
    return pieces;
}

} // namespace

TEST_CASE("join search: the grid answers exactly like the pairwise rule, passes and availability alike")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::size_t absorbedInAll = 0;
    // Far from the origin too, where the floats the rule compares in are coarse.
    for (double offset : {0.0, -1234.5678, 3.0e6, 1.0e13}) {
        // At 3.0e6 neighbouring floats are 0.25 apart, wider than the 0.08 rung, so distinct ends
        // can fall on the same float and both searches must still agree.
        CAPTURE(offset);
        for (int round = 0; round < 40; ++round) {
            CAPTURE(round);
            const auto pieces = randomPieces(rng, 30 + round, offset);
            // A copy, because every third round adds a wider last rung, as a Yes to the zoom
            // question does.
            std::vector<double> ladder = kLadder;
            if (round % 3 == 0)
                ladder.push_back(0.3);
            const CmdJoin::JoinResult fast = CmdJoin::joinPaths(pieces, ladder);
            const CmdJoin::JoinResult slow = pairwisejoin::join(pieces, ladder);
            CHECK(fast.changed == slow.changed);
            CHECK(fast.absorbed == slow.absorbed);
            absorbedInAll += slow.absorbed.size();
            REQUIRE(fast.geometries.size() == slow.geometries.size());
            for (std::size_t k = 0; k < fast.geometries.size(); ++k) {
                CAPTURE(k);
                // Slots may be empty, and both results must have the same ones empty; stopping
                // here keeps the node comparison from reading a null geometry.
                REQUIRE(bool(fast.geometries[k]) == bool(slow.geometries[k]));
                if (fast.geometries[k])
                    CHECK(samePath(fast.geometries[k]->nodes(), slow.geometries[k]->nodes()));
            }

            // Built from the original pieces, not the joined ones, so availability is judged on
            // the layout as it was before joining.
            CADDoc::ElementList elements;
            for (const auto& p : pieces)
                elements.push_back(DocElementEx::create(DocElementEx::newId(), p));
            for (double t : {0.005, 0.01, 0.025, 0.08, 0.3}) {
                CAPTURE(t);
                CHECK(CmdJoin::hasOpenVectors(elements, t) == pairwisejoin::hasOpenVectors(elements, t));
                // Without the pieces whose own ends meet, so that the pair search decides.
                CADDoc::ElementList noneMeet;
                // A path whose own ends meet can settle the answer by itself, which would hide a
                // wrong result from the search between different paths.
                for (const auto& e : elements)
                    if (!pathOf(e)->endsMeet(t))
                        noneMeet.push_back(e);
                CHECK(CmdJoin::hasOpenVectors(noneMeet, t) == pairwisejoin::hasOpenVectors(noneMeet, t));
            }
        }
    }
    // The layouts join plenty: the comparison is not between two empty results.
    CHECK(absorbedInAll > 1000);
}
