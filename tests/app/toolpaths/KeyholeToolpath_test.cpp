/*
 * Checks the keyhole kind from its moves to its stored state, and compares its retract height with
 * that of drilling and facing. calculate() keeps the holes whose centre and slot end both lie
 * inside the tile. output() then writes them relative to the program zero it is given, with rapids
 * at the height passed in. The recorded moves are compared one by one, so their number and order
 * are part of what is tested.
 */
#include "hole_fixture.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"

#include <doctest/doctest.h>

#include <cmath>

using fixture::metricContext;
using fixture::TestDocument;
using holes::GcodeOutput;

namespace {

// Sets a 6 mm tool and a cut from 0 to 8, but leaves angle and length at their defaults of 90 and
// 12.7, which several tests rely on.
std::shared_ptr<KeyholeToolpath> makeKeyhole(TestDocument& doc, const QStringList& ids)
{
    auto t = std::dynamic_pointer_cast<KeyholeToolpath>(KeyholeToolpath::create(&doc, "key-uuid"));
    t->setElementIds(ids);
    qvTool tool;
    tool.setDiameter(6.0);
    t->setTool(tool);
    t->setStartDepth(Parameter(0.0));
    t->setEndDepth(Parameter(8.0));
    return t;
}

} // namespace

TEST_CASE("keyhole slots run from the centre along the angle and back")
{
    struct Case
    {
        double angle, length;
        Point2d end;
    };
    // The slot end is the centre (20, 30) plus length times (cos, sin) of the angle: 12.7 at 90
    // degrees gives (20, 42.7), 10 at 180 degrees gives (10, 30). With length 0 the end is the
    // centre itself, and the same six moves are still expected.
    const Case cases[] = {
        {90, 12.7, {20, 42.7}}, {0, 12.7, {32.7, 30}}, {180, 10, {10, 30}}, {45, 0, {20, 30}}};
    for (const Case& c : cases) {
        CAPTURE(c.angle);
        TestDocument doc;
        holes::addCircle(doc, "c", 20, 30, 3);
        auto t = makeKeyhole(doc, {"c"});
        if (c.angle == 90)
            CHECK(t->length() == 12.7); // the defaults
        t->setAngle(c.angle);
        t->setLength(c.length);
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
        GcodeOutput out;
        t->output(Point(0, 0, 0), &out, std::make_shared<vx::progress>(), false, 5.0);
        REQUIRE(out.moves.size() == 6);
        // Rapid to the retract height, down to 0.25 above the top, plunge to the floor, cut to the
        // slot end, cut back to the centre, and retract. The way back matters: the tool has to
        // leave through the hole it entered by.
        const char kinds[] = {'R', 'Z', 'P', 'L', 'L', 'R'};
        for (int i = 0; i < 6; ++i)
            CHECK(out.moves[i].kind == kinds[i]);
        CHECK(out.moves[0].p.z == 5.0);
        CHECK(out.moves[1].p.z == 0.25);
        CHECK(out.moves[2].p.z == -8.0);
        CHECK(out.moves[3].p.x == doctest::Approx(c.end.x).epsilon(1e-5));
        CHECK(out.moves[3].p.y == doctest::Approx(c.end.y).epsilon(1e-5));
        CHECK(out.moves[3].p.z == -8.0);
        CHECK(out.moves[4].p.x == doctest::Approx(20));
        CHECK(out.moves[4].p.y == doctest::Approx(30));
        CHECK(out.moves[5].p.z == 5.0);
        CHECK(out.comments == std::vector<std::string>{t->name().toStdString()});
        // Circle, two diameters and the slot line.
        REQUIRE(t->stroke().size() == 4);
        CHECK(t->stroke()[3].last().x() == doctest::Approx(c.end.x).epsilon(1e-5));
    }
}

TEST_CASE("keyhole needs the slot end inside the tile too")
{
    TestDocument doc;
    doc.addSquare("s", 0, 0, 10); // centre (5, 5), slot end (5, 17.7)
    auto t = makeKeyhole(doc, {"s"});
    // The slot ends at 5 + 12.7 = 17.7, just outside a tile that stops at 17.6 and inside one that
    // stops at 17.8. A hole left out this way is not an error.
    REQUIRE(t->calculate(holes::tile(0, 0, 20, 17.6), metricContext(), true));
    CHECK(t->holes().empty());
    CHECK(t->errorCode() == 0);
    auto progress = std::make_shared<vx::progress>();
    GcodeOutput out;
    t->output(Point(0, 0, 0), &out, progress, false, 5.0);
    CHECK(out.moves.empty());
    // Progress has to reach the end even with nothing to write, or a caller waiting on it would
    // see the output as unfinished.
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
    REQUIRE(t->calculate(holes::tile(0, 0, 20, 17.8), metricContext(), true));
    CHECK(t->holes().size() == 1);
}

TEST_CASE("keyhole stores angle and length under the shared keys")
{
    TestDocument doc;
    auto t = makeKeyhole(doc, {});
    t->setAngle(30.0);
    t->setLength(9.0);
    QJsonObject o = t->toJson();
    CHECK(o.value("angle").toDouble() == 30.0);
    CHECK(o.value("length").toDouble() == 9.0);

    auto u = makeKeyhole(doc, {});
    REQUIRE(u->fromJson(o));
    CHECK(u->angle() == 30.0);
    // The qualified call reads the base class's own angle, which has to agree with the keyhole's
    // because both come from the one key.
    CHECK(u->LinkedToolpath::angle() == 30.0);
    CHECK(u->length() == 9.0);

    o.remove("angle");
    o.remove("length");
    auto v = makeKeyhole(doc, {});
    // Missing keys read as 0 and overwrite the defaults of 90 and 12.7 that v started with.
    REQUIRE(v->fromJson(o));
    CHECK(v->angle() == 0.0);
    CHECK(v->length() == 0.0);
}

TEST_CASE("keyhole undo puts back length and angle and invalidates")
{
    TestDocument doc;
    holes::addCircle(doc, "c", 20, 30, 3);
    auto t = makeKeyhole(doc, {"c"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    // The action holds the state at the time of this call, so it has to be taken before the edits.
    auto undo = t->restoreStateAction();
    t->setLength(20.0);
    t->setAngle(10.0);
    // Calculated again after the edits, so that the invalidation done by the undo can be seen.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    REQUIRE(t->isValid());
    REQUIRE(undo(&doc));
    CHECK(t->length() == 12.7);
    CHECK(t->angle() == 90.0);
    CHECK_FALSE(t->isValid());
    auto copy = std::dynamic_pointer_cast<KeyholeToolpath>(t->clone("k2").front());
    CHECK(copy->length() == 12.7);
    CHECK(copy->typeId() == "keyhole_toolpath");

    std::function<bool(ToolpathDocument*)> late;
    {
        auto temp = makeKeyhole(doc, {});
        // The action doesn't keep its toolpath alive. Once temp is gone it returns false instead
        // of reaching for it.
        late = temp->restoreStateAction();
    }
    CHECK_FALSE(late(&doc));
}

TEST_CASE("drilling, keyhole and facing rapid at the same height whatever the program zero")
{
    TestDocument doc;
    doc.addSquare("s", 0, 0, 10);
    auto drill = DrillingToolpath::create(&doc, "d");
    auto key = KeyholeToolpath::create(&doc, "k");
    auto face = FacingToolpath::create(&doc, "f");
    for (const auto& t : {drill, key, face}) {
        CAPTURE(t->typeKey());
        t->setElementIds({"s"});
        std::dynamic_pointer_cast<LinkedToolpath>(t)->setEndDepth(Parameter(1.0));
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
        // One zero below the stock top and one above it: -20 gives a retract height of 25 and a
        // floor at 19, 2 gives 3 and -3.
        for (double zeroZ : {-20.0, 2.0}) {
            CAPTURE(zeroZ);
            const double h = 5.0 - zeroZ; // the writer's retract above the program zero
            GcodeOutput out;
            t->output(Point(0, 0, zeroZ), &out, std::make_shared<vx::progress>(), false, h);
            REQUIRE_FALSE(out.moves.empty());
            // h already has the zero taken off. A kind that subtracted it again would rapid at 45
            // instead of 25 for the zero at -20.
            for (const holes::Move& m : out.moves)
                if (m.kind == 'R')
                    CHECK(m.p.z == h);
            // The cut itself moves with the zero: the floor stays 1 mm below the top.
            const std::vector<double> plunges = holes::zOf(out.moves, 'P');
            CHECK(plunges.back() == doctest::Approx(-1.0 - zeroZ));
        }
    }
}
