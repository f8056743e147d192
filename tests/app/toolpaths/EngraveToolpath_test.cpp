/*
 * Checks an engraving toolpath from its settings record to the moves it writes: outlines are
 * traced and closed areas hatched, and the resulting paths are then cut at one depth. The change
 * helper edits the settings as a whole record, and write collects the moves of the last
 * calculation. In the calculated paths a hatch line has two points and a trace has more, which
 * several tests use to tell them apart. Shapely judges the geometry and a G-code interpreter the
 * finished program.
 */
#include "hole_fixture.h"
#include "rs274_fixture.h"
#include "testsupport.h"
#include "toolpaths/kinds/EngraveToolpath.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <sstream>

using fixture::metricContext;
using fixture::TestDocument;
using fixture::waitFor;
using holes::GcodeOutput;

namespace {

// Counts every element read, so that a test can tell cached input from a fresh read.
class CountingDocument : public TestDocument
{
public:
    GeometryPtr findElementGeometry(const QString& uuid) const override
    {
        ++reads;
        return TestDocument::findElementGeometry(uuid);
    }
    // Mutable because the lookup that counts is a const method.
    mutable int reads = 0;
};

class EngraveOutput : public GcodeOutput
{
public:
    void Retract() override
    {
        // The final retract is recorded as a move of kind 'T', so that its place after the other
        // moves can be checked. Its point is only a filler; tests should look at the kind alone.
        ++retracts;
        moves.push_back({'T', Point()});
    }
    int retracts = 0;
};

// The first point is repeated to close the outline. The Python script below has the same corners
// written out, so the two must change together.
const std::vector<Point2d> kRectangle{{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}};

std::shared_ptr<EngraveToolpath> makeEngrave(ToolpathDocument& doc, const QStringList& ids)
{
    auto t = std::dynamic_pointer_cast<EngraveToolpath>(EngraveToolpath::create(&doc, "engrave-uuid"));
    t->setElementIds(ids);
    return t;
}

// Reads the whole record, edits the copy and stores it once. Several fields changed in one call
// therefore reach the toolpath as a single change.
void change(EngraveToolpath& t, const std::function<void(EngraveSettings&)>& edit)
{
    EngraveSettings s = t.toolSettings();
    edit(s);
    t.setToolSettings(s);
}

EngraveOutput write(EngraveToolpath& t, bool force = false, double retract = 5.0)
{
    EngraveOutput out;
    t.output(Point(0, 0, 0), &out, std::make_shared<vx::progress>(), force, retract);
    return out;
}

// One path per line, as x and y in turn. Seventeen significant digits carry a double through text
// without loss; the stream's default of six would be too coarse for the script's tolerance of
// 1e-6.
std::string pathsText(const std::vector<CPolyline2d>& paths)
{
    std::ostringstream s;
    s.precision(17);
    for (const CPolyline2d& p : paths) {
        for (const Point2d& q : p.GetPoints())
            s << q.x << ' ' << q.y << ' ';
        s << '\n';
    }
    return s.str();
}

} // namespace

TEST_CASE("engrave: identity, defaults and the end depth")
{
    TestDocument doc;
    auto a = makeEngrave(doc, {});
    auto b = makeEngrave(doc, {});
    CHECK(a->typeName() == "Engraving Toolpath");
    CHECK(a->typeId() == "engrave");
    CHECK(a->typeKey() == "engrave");
    CHECK(a->version() == 1);
    CHECK_FALSE(a->dependsOnRelief());
    // One counter per kind: consecutive constructions count up by one.
    const int na = a->name().mid(QString("Engraving ").size()).toInt();
    CHECK(a->name().startsWith("Engraving "));
    CHECK(b->name() == QString("Engraving %1").arg(na + 1));
    // A copy does not count.
    auto copy = a->clone("copy-uuid");
    CHECK(copy[0]->name() == a->name());
    CHECK(makeEngrave(doc, {})->name() == QString("Engraving %1").arg(na + 2));

    const EngraveSettings s = a->toolSettings();
    CHECK(s.speeds.feedrate == 10.0);
    CHECK(s.speeds.plungerate == 10.0);
    CHECK(s.speeds.rpm == 1000);
    CHECK(s.startDepth == 0.0);
    CHECK(s.cutDepth == 1.27);
    CHECK(s.outlineStepover == 0.254);
    CHECK(s.outlinePathCount == 0);
    CHECK(s.fillStepover == 0.254);
    CHECK(s.fillType == 0);
    CHECK(s.angle == 45.0);
    CHECK(s.bothWays);
    CHECK(s.outlineEnable);
    CHECK(s.fillEnable);

    change(*a, [](EngraveSettings& e) {
        e.startDepth = 2.0;
        e.cutDepth = 0.75;
    });
    double end = 0;
    // The written moves do add the two depths: a start of 1 and a cut of 0.5 end at -1.5 in the
    // depth test below.
    CHECK(a->evaluateEndDepth(metricContext(), end));
    CHECK(end == 0.75); // as stored, not added to the start depth
}

TEST_CASE("engrave: a rectangle traced and hatched, checked with shapely, for each fill type")
{
    struct Case
    {
        int fillType;
        const char* angles; // the hatch directions expected, degrees modulo 180
    };
    // Type 0 hatches in one direction, at the default angle of 45. Types 1 and 2 both add the
    // direction at right angles to it, 45 + 90 = 135.
    const Case cases[] = {{0, "45"}, {1, "45 135"}, {2, "45 135"}};
    // Hatch lines are grouped by direction modulo 180, so a line driven backwards counts the same.
    // The middle of each line is projected onto the normal of its direction, which turns the line
    // spacing into plain differences between sorted numbers. Across a 45 degree hatch the
    // rectangle measures (20 + 10) / sqrt(2), about 21.2, which at 0.254 gives some 83 lines, well
    // above the 20 asked for.
    const char* script = R"(
import sys, math
from shapely.geometry import Polygon, LineString
angles = sorted(float(a) for a in sys.argv[1].split())
rect = Polygon([(0,0),(20,0),(20,10),(0,10)])
paths = []
for line in sys.stdin:
    v = list(map(float, line.split()))
    paths.append(list(zip(v[0::2], v[1::2])))
traces = [p for p in paths if len(p) > 2]
hatch = [p for p in paths if len(p) == 2]
assert len(traces) == 1, "traces %d" % len(traces)
assert LineString(traces[0]).hausdorff_distance(LineString(rect.exterior.coords)) < 1e-6, "trace off the outline: %s" % traces
assert traces[0][0] == traces[0][-1], "trace not closed"
groups = {}
for (x0, y0), (x1, y1) in hatch:
    assert rect.buffer(1e-6).contains(LineString([(x0, y0), (x1, y1)])), "hatch outside"
    a = math.degrees(math.atan2(y1 - y0, x1 - x0)) % 180.0
    key = min(angles, key=lambda e: min(abs(a - e), 180 - abs(a - e)))
    assert min(abs(a - key), 180 - abs(a - key)) < 1e-6, "angle %f" % a
    r = math.radians(key)
    groups.setdefault(key, []).append(-math.sin(r) * (x0 + x1) / 2 + math.cos(r) * (y0 + y1) / 2)
assert sorted(groups) == angles, "directions %s" % sorted(groups)
for key, offsets in groups.items():
    offsets.sort()
    gaps = [b - a for a, b in zip(offsets, offsets[1:])]
    assert len(gaps) > 20, "few lines"
    # The hatch rounds its coordinates to the micrometre; the mean spacing is exact.
    assert all(abs(g - 0.254) < 2e-3 for g in gaps), "gaps %f..%f" % (min(gaps), max(gaps))
    assert abs((offsets[-1] - offsets[0]) / len(gaps) - 0.254) < 1e-4, "mean gap"
print("ok")
)";
    for (const Case& c : cases) {
        CAPTURE(c.fillType);
        TestDocument doc;
        holes::addPolyline(doc, "r", kRectangle);
        auto t = makeEngrave(doc, {"r"});
        change(*t, [&](EngraveSettings& s) { s.fillType = c.fillType; });
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
        REQUIRE(t->result());
        const auto run = tsupport::RunPython(script, {c.angles}, pathsText(t->result()->paths));
        CHECK_MESSAGE(run.out == "ok\n", (run.out + run.err));
        CHECK(t->machiningTime() > 0.0);
        // The preview holds one polygon for each calculated path.
        CHECK(t->stroke().size() == static_cast<int>(t->result()->paths.size()));
    }
}

TEST_CASE("engrave: depths from magnitudes, the rapid down stops 0.25 above the start depth")
{
    struct Case
    {
        double start, cut, approach, bottom;
    };
    // The bottom is the sum of both magnitudes below zero, and the approach depends on the start
    // depth alone: a start of 1 and a cut of 0.5 give -1 + 0.25 = -0.75 and -(1 + 0.5) = -1.5.
    const Case cases[] = {
        {0.0, 1.27, 0.25, -1.27},
        {1.0, 0.5, -0.75, -1.5},
        {-1.0, -0.5, -0.75, -1.5}, // signs typed do not matter
    };
    for (const Case& c : cases) {
        CAPTURE(c.start);
        TestDocument doc;
        holes::addPolyline(doc, "r", kRectangle);
        auto t = makeEngrave(doc, {"r"});
        change(*t, [&](EngraveSettings& s) {
            s.startDepth = c.start;
            s.cutDepth = c.cut;
        });
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
        const EngraveOutput out = write(*t, false, 5.0);
        const std::size_t paths = t->result()->paths.size();
        REQUIRE(paths > 1);
        // Per path: rapid at the retract height, rapid down, plunge, cuts, rapid back up.
        std::size_t starts = 0;
        for (std::size_t i = 0; i + 2 < out.moves.size(); ++i) {
            // A path begins where a rapid at the retract height is followed by a rapid to a lower
            // one. Two rapids in a row at height 5, as between one path's end and the next path's
            // start, do not count. The loop bound leaves room for the plunge at i + 2.
            if (out.moves[i].kind != 'R' || out.moves[i].p.z != 5.0 || out.moves[i + 1].kind != 'R' ||
                out.moves[i + 1].p.z == 5.0)
                continue;
            ++starts;
            CHECK(out.moves[i + 1].p.z == doctest::Approx(c.approach));
            CHECK(out.moves[i + 1].p.x == out.moves[i].p.x);
            CHECK(out.moves[i + 2].kind == 'P');
            CHECK(out.moves[i + 2].p.z == doctest::Approx(c.bottom));
        }
        CHECK(starts == paths);
        // One plunge per path in total, so no plunge can hide in a place the loop above did not
        // look at.
        CHECK(std::count_if(out.moves.begin(), out.moves.end(),
                            [](const holes::Move& m) { return m.kind == 'P'; }) == static_cast<long>(paths));
        CHECK(out.moves.front().kind == 'R');
        CHECK(out.moves.front().p.z == 5.0);
        for (const holes::Move& m : out.moves)
            if (m.kind == 'L')
                CHECK(m.p.z == doctest::Approx(c.bottom));
        CHECK(out.moves.back().kind == 'T');
        CHECK(out.retracts == 1);
    }
}

TEST_CASE("engrave: open paths are traced, never filled")
{
    TestDocument doc;
    holes::addPolyline(doc, "open", {{0, 0}, {10, 0}, {10, 10}});
    auto t = makeEngrave(doc, {"open"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    REQUIRE(t->result());
    // Filling is on by default, so a single path shows that the open shape got its trace and no
    // hatch.
    REQUIRE(t->result()->paths.size() == 1);
    CHECK(t->result()->paths[0].Size() == 3);
    CHECK(t->errorCode() == 0);

    // Beside a closed square, the open path adds one trace and no hatch.
    holes::addPolyline(doc, "r", kRectangle);
    t->setElementIds({"r"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    // The count for the closed shape alone serves as the base, so the test does not depend on how
    // many hatch lines the rectangle gets.
    const std::size_t closedOnly = t->result()->paths.size();
    t->setElementIds({"r", "open"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    CHECK(t->result()->paths.size() == closedOnly + 1);
}

TEST_CASE("engrave: stored outline values load, then every calculation fixes them")
{
    TestDocument doc;
    holes::addPolyline(doc, "r", kRectangle);
    auto t = makeEngrave(doc, {"r"});
    QJsonObject json = t->toJson();
    json.insert("num_outline_paths", 3);
    json.insert("outline_stepover", 1.0);
    json.insert("outline_enable", false);
    json.insert("fill_enable", false);
    // Loading keeps the stored values as they are, and only a calculation replaces them. Code that
    // reads the settings in between sees the stored ones.
    REQUIRE(t->fromJson(json));
    CHECK(t->toolSettings().outlinePathCount == 3);
    CHECK(t->toolSettings().outlineStepover == 1.0);
    CHECK_FALSE(t->toolSettings().outlineEnable);
    CHECK_FALSE(t->isValid());

    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    // The calculation writes the fixed values back into the settings, so they end up in the next
    // save as well. The stepover becomes 0.25, not the 0.254 of a new toolpath. Outlining is
    // switched on again, while the disabled fill is respected.
    CHECK(t->toolSettings().outlinePathCount == 0);
    CHECK(t->toolSettings().outlineStepover == 0.25);
    CHECK(t->toolSettings().outlineEnable);
    // A single trace, no hatch.
    REQUIRE(t->result()->paths.size() == 1);
    const QJsonObject saved = t->toJson();
    CHECK(saved.value("num_outline_paths").toInt() == 0);
    CHECK(saved.value("outline_stepover").toDouble() == 0.25);
}

TEST_CASE("engrave: parameter JSON round trip and the defaults of missing keys")
{
    TestDocument doc;
    auto t = makeEngrave(doc, {});
    change(*t, [](EngraveSettings& s) {
        s.startDepth = 0.5;
        s.cutDepth = 2.0;
        s.fillStepover = 0.5;
        s.fillType = 2;
        s.angle = 30.0;
        s.bothWays = false;
        s.fillEnable = false;
        s.speeds.feedrate = 700.0;
        s.tool.setDiameter(0.8);
    });
    QJsonObject params;
    t->writeParameters(params);
    const QStringList keys{"speeds",           "tool",          "start_depth", "cut_depth",
                           "outline_stepover", "fill_stepover", "angle",       "num_outline_paths",
                           "outline_enable",   "fill_enable",   "fill_type",   "both_ways"};
    // Equal counts together with the contains checks mean exactly these keys. A new parameter has
    // to be added to this list too.
    CHECK(params.keys().size() == keys.size());
    for (const QString& k : keys)
        CHECK_MESSAGE(params.contains(k), k.toStdString());

    auto back = makeEngrave(doc, {});
    REQUIRE(back->readParameters(params, 1));
    CHECK(back->toolSettings() == t->toolSettings());
    CHECK(back->toolSettings().tool.diameter() == 0.8);

    auto empty = makeEngrave(doc, {});
    // An absent speeds block reads as zeros, unlike the 10, 10 and 1000 of a new toolpath. The
    // other values checked here fall back to the same defaults a new one has.
    REQUIRE(empty->readParameters(QJsonObject(), 1));
    const EngraveSettings s = empty->toolSettings();
    CHECK(s.speeds.feedrate == 0.0);
    CHECK(s.speeds.plungerate == 0.0);
    CHECK(s.speeds.rpm == 0);
    CHECK(s.cutDepth == 1.27);
    CHECK(s.outlineStepover == 0.254);
    CHECK(s.fillStepover == 0.254);
    CHECK(s.angle == 45.0);
    CHECK(s.bothWays);
    CHECK(s.fillEnable);
}

TEST_CASE("engrave: a settings record equal within 1e-8 changes nothing")
{
    TestDocument doc;
    holes::addPolyline(doc, "r", kRectangle);
    auto t = makeEngrave(doc, {"r"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    int changed = 0;
    QObject scope;
    QObject::connect(t.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });

    struct Case
    {
        double delta;
        bool invalidates;
    };
    // The deltas lie on both sides of the 1e-8 tolerance: 5e-9 is ignored in either direction and
    // 2e-8 counts. Adding NaN turns the cut depth into NaN, which equals nothing and must
    // therefore count as a change.
    const Case cases[] = {{5e-9, false}, {-5e-9, false}, {2e-8, true}, {NAN, true}};
    for (const Case& c : cases) {
        CAPTURE(c.delta);
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
        REQUIRE(t->isValid());
        // Reset only after the calculation, so that the counter holds nothing but the signals of
        // the edit that follows.
        changed = 0;
        change(*t, [&](EngraveSettings& s) { s.cutDepth += c.delta; });
        CHECK(t->isValid() != c.invalidates);
        CHECK(changed == (c.invalidates ? 1 : 0));
        // Puts the default back so that every row starts from 1.27. This may invalidate the result
        // again, which the calculation at the top of the next round repairs.
        change(*t, [&](EngraveSettings& s) { s.cutDepth = 1.27; });
    }
}

TEST_CASE("engrave: output of a disabled, a forced and an emptied toolpath")
{
    TestDocument doc;
    holes::addPolyline(doc, "r", kRectangle);
    auto t = makeEngrave(doc, {"r"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    CHECK_FALSE(write(*t).moves.empty());
    CHECK(write(*t).comments.at(0) == t->name().toStdString());

    t->setEnabled(false);
    CHECK(write(*t, false).moves.empty());
    CHECK_FALSE(write(*t, true).moves.empty());
    t->setEnabled(true);

    // The element goes: "No vectors selected", and the old paths are not written any more.
    doc.remove("r");
    // Removing the element from the document does not reach the toolpath by itself. Without this
    // notice it would stay valid and keep its cached outline.
    t->elementGeometryChanged("r");
    CHECK_FALSE(t->calculate(ToolpathTile(), metricContext(), false));
    CHECK(t->errorCode() == 2);
    CHECK(t->errorMessage() == "No vectors selected");
    CHECK_FALSE(t->isCalculating());
    // Even forced output is empty now, because the failed preparation has discarded the earlier
    // paths.
    CHECK(write(*t, true).moves.empty());
}

TEST_CASE("engrave: a second calculation reuses cached input; a moved element is read again")
{
    CountingDocument doc;
    holes::addPolyline(doc, "a", kRectangle);
    holes::addPolyline(doc, "b", {{30, 0}, {40, 0}, {40, 5}});
    auto t = makeEngrave(doc, {"a", "b"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    CHECK(doc.reads == 2);
    const std::size_t before = t->result()->paths.size();

    // A forced run calculates again but takes its input from the cache, so the count stays at the
    // two reads of the first run.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    CHECK(doc.reads == 2);
    CHECK(t->result()->paths.size() == before);

    // Moved: only that element is read again, and the new place is cut.
    holes::addPolyline(doc, "b", {{30, 20}, {40, 20}, {40, 25}});
    CHECK(t->elementGeometryChanged("b"));
    CHECK_FALSE(t->isValid());
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    // The two earlier reads plus one for the moved element. A count of 4 would mean that the
    // untouched rectangle had been read again.
    CHECK(doc.reads == 3);
    bool moved = false;
    for (const CPolyline2d& p : t->result()->paths)
        moved = moved || (p.Size() == 3 && p.GetFront().y == 20.0);
    CHECK(moved);

    // A reloaded toolpath starts without input and reads its selection.
    QJsonObject json = t->toJson();
    auto loaded = makeEngrave(doc, {});
    REQUIRE(loaded->fromJson(json));
    REQUIRE(loaded->calculate(ToolpathTile(), metricContext(), false));
    CHECK(loaded->result()->paths.size() == t->result()->paths.size());
}

TEST_CASE("engrave: calculated on the pool, clipped to the tile")
{
    TestDocument doc;
    holes::addPolyline(doc, "r", kRectangle);
    auto t = makeEngrave(doc, {"r"});
    vx::ThreadPool pool(2);
    ToolpathTile tile;
    // The tile cuts through the rectangle at x = 8 and leaves room around it on the other three
    // sides, so the upper x bound is the only one worth checking.
    tile.Set(Point2d(-1, -1), Point2d(8, 11));
    REQUIRE(t->calculateInThreadPool(tile, metricContext(), pool, false));
    // The end of the job alone is not enough: its result can still be pending, and result() is
    // only looked at once it has been taken over.
    REQUIRE(waitFor([&] { return !t->isCalculating() && !t->hasPendingResult(); }));
    REQUIRE(t->result());
    CHECK(t->machiningTime() > 0.0);
    for (const CPolyline2d& p : t->result()->paths)
        for (const Point2d& q : p.GetPoints())
            CHECK(q.x <= 8.0 + 1e-9);
}

TEST_CASE("engrave: the undo snapshot brings back settings and selection")
{
    TestDocument doc;
    holes::addPolyline(doc, "r", kRectangle);
    holes::addPolyline(doc, "s", {{30, 0}, {40, 0}, {40, 5}});
    auto t = makeEngrave(doc, {"r"});
    const EngraveSettings before = t->toolSettings();
    auto restore = t->restoreStateAction();
    change(*t, [](EngraveSettings& s) {
        s.cutDepth = 3.0;
        s.fillType = 1;
    });
    t->setElementIds({"s"});
    // Gives the changed settings a valid result first, so that the later check proves that
    // restoring invalidates it.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));

    int changed = 0;
    QObject scope;
    QObject::connect(t.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
    // The action finds its toolpath without help from the document, so a null document is accepted
    // here.
    CHECK(restore(nullptr));
    CHECK(t->toolSettings() == before);
    CHECK(t->elementIds() == QStringList{"r"});
    CHECK_FALSE(t->isValid());
    CHECK(changed >= 1);

    std::function<bool(ToolpathDocument*)> orphan;
    {
        auto gone = makeEngrave(doc, {});
        // The action outlives its toolpath and must not keep it alive. Once the deferred deletion
        // has run it has nothing to restore and returns false.
        orphan = gone->restoreStateAction();
    }
    QCoreApplication::processEvents(); // lets deleteLater run
    CHECK_FALSE(orphan(nullptr));
}

TEST_CASE("engrave: the moves run in a G-code interpreter" * doctest::test_suite("slow"))
{
    TestDocument doc;
    holes::addPolyline(doc, "r", kRectangle);
    holes::addPolyline(doc, "open", {{30, 0}, {40, 0}, {40, 10}});
    auto t = makeEngrave(doc, {"r", "open"});
    change(*t, [](EngraveSettings& s) {
        s.startDepth = 1.0;
        s.cutDepth = 0.5;
        s.fillType = 1;
    });
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const EngraveOutput out = write(*t, false, 5.0);

    const auto result = rs274::run(out.program());
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    CHECK(result.out.find("PROGRAM_END()") != std::string::npos);
    const std::vector<Point> feeds = rs274::feeds(result.out);
    for (const Point& p : feeds)
        CHECK(p.z == doctest::Approx(-1.5));
    // The two outlines alone give only a handful of feeds; a count above 50 means that the crossed
    // hatch reached the program as well.
    CHECK(feeds.size() > 50);
}

TEST_CASE("engrave: a tile without cuts writes no tool section")
{
    TestDocument doc;
    holes::addPolyline(doc, "r", kRectangle);
    auto t = makeEngrave(doc, {"r"});
    // The tile lies wholly outside the rectangle. That is a successful calculation with no paths,
    // not an error.
    REQUIRE(t->calculate(holes::tile(50, 50, 60, 60), metricContext(), true));
    REQUIRE(t->result());
    REQUIRE(t->result()->paths.empty());
    holes::GcodeOutput out;
    auto progress = std::make_shared<vx::progress>();
    t->output(Point(), &out, progress, false, 5.0);
    // No tool section may be opened for an empty result, while progress still has to reach the
    // end. The full tile below gives the counterpart, one tool section with moves.
    CHECK(out.tools == 0);
    CHECK(out.moves.empty());
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));

    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    holes::GcodeOutput whole;
    // The progress node is optional; a null pointer is accepted.
    t->output(Point(), &whole, nullptr, false, 5.0);
    CHECK(whole.tools == 1);
    CHECK_FALSE(whole.moves.empty());
}
