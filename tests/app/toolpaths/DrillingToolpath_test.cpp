/*
 * Follows a drilling toolpath from selected outlines to written moves: where the holes land, which
 * of them a tile keeps, how the pecks step down, and how the settings are stored, cloned and
 * undone. makeDrilling supplies a toolpath with a known tool and depths, and run calculates it and
 * collects its moves in a GcodeOutput, where a letter tells the kinds of move apart. Hole centres
 * are judged by shapely and the finished program by the rs274 interpreter, so neither check
 * depends on the toolpath's own arithmetic.
 */
#include "hole_fixture.h"
#include "operations/SimpleLinker.h"
#include "testsupport.h"
#include "toolpaths/kinds/DrillingToolpath.h"

#include <doctest/doctest.h>

#include <QJsonDocument>

#include <cmath>
#include <sstream>

using fixture::metricContext;
using fixture::TestDocument;
using holes::GcodeOutput;

namespace {

// Sets the tool and both depths explicitly so that the expected numbers do not hang on defaults: a
// 6 mm tool and a hole from 0 down to -10. Depths are entered as positive numbers.
std::shared_ptr<DrillingToolpath> makeDrilling(TestDocument& doc, const QStringList& ids)
{
    auto t = std::dynamic_pointer_cast<DrillingToolpath>(DrillingToolpath::create(&doc, "drill-uuid"));
    t->setElementIds(ids);
    qvTool tool;
    tool.setDiameter(6.0);
    t->setTool(tool);
    t->setStartDepth(Parameter(0.0));
    t->setEndDepth(Parameter(10.0));
    return t;
}

// The calculation is forced, so a repeated call does not reuse an earlier result. h is the retract
// height, at which the first and last rapids are expected.
GcodeOutput run(DrillingToolpath& t, const Point& origin = Point(0, 0, 0), double h = 5.0)
{
    REQUIRE(t.calculate(ToolpathTile(), metricContext(), true));
    REQUIRE(t.isValid());
    GcodeOutput out;
    t.output(origin, &out, std::make_shared<vx::progress>(), false, h);
    return out;
}

} // namespace

TEST_CASE("drilling holes sit at the outlines' bounding-box centres in the linker's order")
{
    TestDocument doc;
    const std::vector<CPolyline2d> shapes = {
        holes::addCircle(doc, "c1", 10, 10, 3), holes::addCircle(doc, "c2", 50, 12, 4),
        holes::addCircle(doc, "c3", 20, 40, 2.5),
        holes::addPolyline(doc, "sq", {{60, 50}, {68, 50}, {68, 58}, {60, 58}, {60, 50}}),
        // open: its box centre counts too
        holes::addPolyline(doc, "line", {{0, 60}, {10, 64}, {4, 70}})};
    auto t = makeDrilling(doc, {"c1", "c2", "c3", "sq", "line"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    const std::vector<Point2d> got = t->holes();

    // shapely judges the centres.
    std::ostringstream script;
    script << "from shapely.geometry import LineString\n";
    for (const CPolyline2d& shape : shapes) {
        script << "b = LineString([";
        for (const Point2d& p : shape.GetPoints())
            script << "(" << p.x << "," << p.y << "),";
        // bounds gives min x, min y, max x, max y, and the centre is the middle of each pair. The
        // open line spans 0 to 10 and 60 to 70, so its hole belongs at (5, 65), which is not one
        // of its points.
        script << "]).bounds\nprint((b[0]+b[2])/2, (b[1]+b[3])/2)\n";
    }
    const auto py = tsupport::RunPython(script.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    std::vector<CPolyline2d> expected;
    std::istringstream in(py.out);
    for (double x, y; in >> x >> y;)
        expected.push_back(CPolyline2d().Add(x, y).Add(x, y));
    REQUIRE(expected.size() == 5);
    cam::SimpleLinker::OrderPoints(expected);
    REQUIRE(got.size() == 5);
    for (size_t i = 0; i < got.size(); ++i) {
        CHECK(got[i].x == doctest::Approx(expected[i].GetPoints().front().x).epsilon(1e-6));
        CHECK(got[i].y == doctest::Approx(expected[i].GetPoints().front().y).epsilon(1e-6));
    }

    // Per hole a circle of the tool's radius and its two diameters.
    const QVector<QPolygonF> stroke = t->stroke();
    // Three polygons for each of the five holes: index 3h is the circle, and the two after it are
    // the horizontal and the vertical diameter. The radius of 3 is half of the 6 mm tool.
    REQUIRE(stroke.size() == 15);
    for (int h = 0; h < 5; ++h) {
        const QPointF c(got[h].x, got[h].y);
        CHECK(stroke[3 * h].size() > 8);
        for (const QPointF& p : stroke[3 * h])
            CHECK(std::hypot(p.x() - c.x(), p.y() - c.y()) == doctest::Approx(3.0).epsilon(1e-6));
        CHECK(stroke[3 * h + 1] == (QPolygonF() << c + QPointF(3, 0) << c - QPointF(3, 0)));
        CHECK(stroke[3 * h + 2] == (QPolygonF() << c + QPointF(0, 3) << c - QPointF(0, 3)));
    }
}

TEST_CASE("drilling keeps a hole only when its centre lies in the tile; duplicates stay")
{
    TestDocument doc;
    doc.addSquare("a", 0, 0, 10); // centre (5, 5)
    doc.addSquare("b", 0, 0, 10); // the same centre again
    doc.addSquare("c", 8, 8, 10); // overlaps the tile, centre (13, 13) outside
    auto t = makeDrilling(doc, {"a", "b", "c"});
    REQUIRE(t->calculate(holes::tile(0, 0, 12, 12), metricContext(), true));
    CHECK(t->holes().size() == 2);
    // The tile now reaches just past (13, 13), so the third hole is let in. With the edge at 12 it
    // was refused although its square, from 8 to 18, overlapped the tile.
    REQUIRE(t->calculate(holes::tile(0, 0, 13.01, 13.01), metricContext(), true));
    CHECK(t->holes().size() == 3);
    // Nothing inside is a success with an empty preview and no moves.
    REQUIRE(t->calculate(holes::tile(100, 100, 110, 110), metricContext(), true));
    CHECK(t->errorCode() == 0);
    CHECK(t->holes().empty());
    CHECK(t->stroke().isEmpty());
    GcodeOutput out;
    // Progress must reach the end even when there is nothing to drill.
    auto progress = std::make_shared<vx::progress>();
    t->output(Point(0, 0, 0), &out, progress, false, 5.0);
    CHECK(out.moves.empty());
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
}

TEST_CASE("drilling peck sequences")
{
    struct Case
    {
        int type;
        double start, end, peck;
        std::vector<double> rapidZ, plunges, lifts;
    };
    // One hole, 6 mm tool, retract 5: lifts are the rapids between the first and the last.
    const Case cases[] = {
        {1, 0, 10, 3, {0.25, -2.75, -5.75, -8.75}, {-3, -6, -9, -10}, {0, -3, -6}},
        {1, 0, -10, 3, {0.25, -2.75, -5.75, -8.75}, {-3, -6, -9, -10}, {0, -3, -6}},
        {2, 0, 10, 3, {0.25, -2.75, -5.75, -8.75}, {-3, -6, -9, -10}, {3, 3, 3}},
        {7, 1, 4, 2, {-0.75, -2.75}, {-3, -4}, {0}}, // unknown types peck like type 1
        {0, 2, 10, 3, {-1.75}, {-10}, {}},           // full depth ignores the peck
        {1, 0, 6, 3, {0.25, -2.75}, {-3, -6}, {0}},  // an exact multiple: no extra peck
        {1, 5, 5, 3, {}, {}, {}},                    // nothing below the start
        {2, 5, 2, 3, {}, {}, {}},
        {1, 0, 10, 0, {}, {}, {}},
        {2, 0, 10, -1, {}, {}, {}},
        {1, 0, 10, NAN, {}, {}, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.type);
        CAPTURE(c.start);
        CAPTURE(c.end);
        CAPTURE(c.peck);
        TestDocument doc;
        holes::addCircle(doc, "c", 20, 30, 3);
        auto t = makeDrilling(doc, {"c"});
        t->setDrillType(c.type);
        t->setPeckDistance(c.peck);
        t->setStartDepth(Parameter(c.start));
        t->setEndDepth(Parameter(c.end));
        const GcodeOutput out = run(*t);
        const std::vector<double> rapids = holes::zOf(out.moves, 'R');
        // A hole without any plunge still has one rapid in and one out at the retract height. The
        // bound also keeps the range below valid, since it strips one entry from each end.
        REQUIRE(rapids.size() >= 2);
        CHECK(rapids.front() == 5.0);
        CHECK(rapids.back() == 5.0);
        const std::vector<double> lifts(rapids.begin() + 1, rapids.end() - 1);
        CHECK(holes::zOf(out.moves, 'Z') == c.rapidZ);
        CHECK(holes::zOf(out.moves, 'P') == c.plunges);
        CHECK(lifts == c.lifts);
        for (const holes::Move& m : out.moves) {
            CHECK(m.p.x == 20.0);
            CHECK(m.p.y == doctest::Approx(30.0));
        }
        // Every cutting move runs at the plunge rate.
        for (double f : out.feedUsed)
            CHECK(f == t->plungeRate());
    }
}

TEST_CASE("rs274 accepts the drilling pecks and reports them" * doctest::test_suite("slow"))
{
    TestDocument doc;
    holes::addCircle(doc, "c", 20, 30, 3);
    tsupport::TempDir dir;
    const std::string table = dir.file("tools.tbl");
    // The program's tool has to exist in the interpreter's tool table: tool 1 in pocket 1 with a
    // diameter of 6.
    tsupport::WriteBytes(table, "T1 P1 D6.0 ;\n");
    struct Case
    {
        int type;
        std::vector<double> feeds, traverses;
    };
    // These are the numbers of the peck table again, but with approaches and lifts in the order
    // they are driven: 5, 0.25, plunge to -3, lift to 0, approach to -2.75, and so on until the
    // way out at 5.
    const Case cases[] = {
        {1, {-3, -6, -9, -10}, {5, 0.25, 0, -2.75, -3, -5.75, -6, -8.75, 5}},
        {2, {-3, -6, -9, -10}, {5, 0.25, 3, -2.75, 3, -5.75, 3, -8.75, 5}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.type);
        auto t = makeDrilling(doc, {"c"});
        t->setDrillType(c.type);
        t->setPeckDistance(3.0);
        const GcodeOutput out = run(*t);
        const std::string path = dir.file("drill.ngc");
        tsupport::WriteBytes(path, out.program());
        const auto result = tsupport::RunRs274({"-t", table, "-g", path});
        REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
        std::vector<double> feeds, traverses;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) {
            const bool feed = line.find("STRAIGHT_FEED(") != std::string::npos;
            if (!feed && line.find("STRAIGHT_TRAVERSE(") == std::string::npos)
                continue;
            double x, y, z;
            // The interpreter prints the coordinates right after the bracket, x, y and z first.
            // Only z is kept: a line starting STRAIGHT_FEED(20, 30, -3 adds -3 to the feeds.
            REQUIRE(std::sscanf(line.c_str() + line.find('(') + 1, "%lf, %lf, %lf", &x, &y, &z) == 3);
            (feed ? feeds : traverses).push_back(z);
        }
        CHECK(feeds == c.feeds);
        REQUIRE(traverses.size() == c.traverses.size());
        for (size_t i = 0; i < traverses.size(); ++i)
            CHECK(traverses[i] == doctest::Approx(c.traverses[i]));
    }
}

TEST_CASE("drilling failures carry their messages and write nothing")
{
    TestDocument doc;
    holes::addCircle(doc, "c", 20, 30, 3);
    struct Case
    {
        const char* start;
        const char* end;
        const char* message;
    };
    // Each row spoils just one of the two depths, so the message shows which of them was being
    // read.
    const Case cases[] = {
        {"0", "3 +* 2", "Error parsing Max Depth"},
        {"(1", "10", "Error parsing Start Depth"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.message);
        auto t = makeDrilling(doc, {"c"});
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), true)); // a good result first
        t->setStartDepth(Parameter(std::string(c.start)));
        t->setEndDepth(Parameter(std::string(c.end)));
        t->calculate(ToolpathTile(), metricContext(), true);
        CHECK(t->errorCode() == 2);
        CHECK(t->errorMessage() == c.message);
        GcodeOutput out;
        // The output is forced here, so the empty result comes from the failed preparation having
        // dropped the earlier holes, not from a skipped toolpath.
        t->output(Point(0, 0, 0), &out, std::make_shared<vx::progress>(), true, 5.0);
        CHECK(out.moves.empty());
    }
}

TEST_CASE("drilling output follows the enabled flag and validity")
{
    TestDocument doc;
    holes::addCircle(doc, "c", 20, 30, 3);
    auto t = makeDrilling(doc, {"c"});
    run(*t);
    t->setEnabled(false);
    GcodeOutput skipped, forced;
    t->output(Point(0, 0, 0), &skipped, std::make_shared<vx::progress>(), false, 5.0);
    t->output(Point(0, 0, 0), &forced, std::make_shared<vx::progress>(), true, 5.0);
    CHECK(skipped.moves.empty());
    CHECK_FALSE(forced.moves.empty());
    // The toolpath's name is the one comment written before its moves.
    CHECK(forced.comments == std::vector<std::string>{t->name().toStdString()});
    // A changed setting invalidates; the old holes are not written meanwhile.
    t->setPeckDistance(1.0);
    CHECK_FALSE(t->isValid());
    GcodeOutput stale;
    // Not even force writes an outdated drilling. The contour toolpath differs: it goes on writing
    // its last result until the next preparation.
    t->output(Point(0, 0, 0), &stale, std::make_shared<vx::progress>(), true, 5.0);
    CHECK(stale.moves.empty());
}

TEST_CASE("drilling stores its type and peck; stored type 5 reads as 2")
{
    TestDocument doc;
    auto t = makeDrilling(doc, {});
    t->setDrillType(1);
    t->setPeckDistance(1.5);
    QJsonObject o = t->toJson();
    CHECK(o.value("drill_type").toInt() == 1);
    CHECK(o.value("peck_distance").toDouble() == 1.5);

    struct Case
    {
        QJsonValue type, peck;
        int wantType;
        double wantPeck;
    };
    // Types 0 and 1 are read as stored, while 5 and -1 both become 2. The last row stores neither
    // key and expects type 0 with a peck of 2.
    const Case cases[] = {{5, 4.0, 2, 4.0},
                          {0, 1.0, 0, 1.0},
                          {1, 1.0, 1, 1.0},
                          {-1, 1.0, 2, 1.0},
                          {QJsonValue(), QJsonValue(), 0, 2.0}};
    for (const Case& c : cases) {
        QJsonObject stored = o;
        stored.remove("drill_type");
        stored.remove("peck_distance");
        // A null value in the table means that the key is left out. The rest of the stored object
        // stays as toJson wrote it, so only these two keys vary between rows.
        if (!c.type.isNull())
            stored.insert("drill_type", c.type);
        if (!c.peck.isNull())
            stored.insert("peck_distance", c.peck);
        auto u = makeDrilling(doc, {});
        REQUIRE(u->fromJson(stored));
        CHECK(u->drillType() == c.wantType);
        CHECK(u->peckDistance() == c.wantPeck);
    }
}

TEST_CASE("drilling identity, names and undo")
{
    TestDocument doc;
    auto a = DrillingToolpath::create(&doc, "u1");
    auto b = DrillingToolpath::create(&doc, "u2");
    // Field 2 of the name split at spaces is the number, as in "Drilling Toolpath 4". The counter
    // outlives a single test, so the later names are compared relative to it.
    const int na = a->name().section(' ', 2).toInt();
    CHECK(a->name() == QString("Drilling Toolpath %1").arg(na));
    CHECK(b->name() == QString("Drilling Toolpath %1").arg(na + 1));
    CHECK(a->typeId() == "drilling2d");
    CHECK(a->toJson().value("type").toString() == "drilling_toolpath");
    CHECK(a->isEnabled());

    auto d = std::dynamic_pointer_cast<DrillingToolpath>(a);
    d->setDrillType(2);
    d->setPeckDistance(4.0);
    auto copy = std::dynamic_pointer_cast<DrillingToolpath>(d->clone("u3").front());
    CHECK(copy->name() == d->name());
    CHECK(copy->drillType() == 2);
    CHECK(copy->peckDistance() == 4.0);
    auto later = DrillingToolpath::create(&doc, "u4");
    // The clone kept its source's name and took no number, so the third toolpath made by create
    // gets na + 2.
    CHECK(later->name() == QString("Drilling Toolpath %1").arg(na + 2));

    // The undo snapshot holds the settings block, not the drill type or the peck.
    auto undo = d->restoreStateAction();
    d->setDrillType(1);
    d->setPeckDistance(9.0);
    d->setStepdown(7.0);
    REQUIRE(undo(&doc));
    CHECK(d->drillType() == 1);
    CHECK(d->peckDistance() == 9.0);
    // The stepdown comes back because it is part of the settings block. Its default is not fixed
    // here, so the check only asks that the 7 is gone.
    CHECK(d->stepdown() != 7.0);
}
