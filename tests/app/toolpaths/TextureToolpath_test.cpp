/*
 * Checks a toolpath that fills closed outlines with random strokes of varying depth. Since two
 * runs never have to match, the tests check bounds, counts and state instead of fixed coordinates.
 * A toolpath is calculated either directly or through a thread pool, where the worker uses a copy
 * of the values and its result is taken over later; results() then gives the strokes and write()
 * the moves made from them. Any edit that affects the strokes makes the result invalid, and an
 * invalid result is not written, even when forced.
 */
#include "hole_fixture.h"
#include "machining/Tool.h"
#include "rs274_fixture.h"
#include "testsupport.h"
#include "toolpaths/kinds/TextureToolpath.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <thread>

using fixture::metricContext;
using fixture::TestDocument;
using fixture::waitFor;
using holes::GcodeOutput;

namespace {

// Adds retracts, spindle calls and the tool's speed to what the base class records, so that tests
// can check their order and values.
class TextureOutput : public GcodeOutput
{
public:
    // Only the kind T matters in this entry; a retract is given no position, so the point is a
    // filler and must not be compared.
    void Retract() override { moves.push_back({'T', Point()}); }
    void SetSpindleSpeed(int rpm) override { spindle.push_back(rpm); }
    bool SetTool(std::shared_ptr<const CTool> tool) override
    {
        // -1 stands for no tool, both before the first call and when a null pointer is passed. The
        // base call below keeps its own recording working.
        toolRpm = tool ? tool->GetRpm() : -1;
        return GcodeOutput::SetTool(tool);
    }
    std::vector<int> spindle;
    int toolRpm = -1;
};

// The first point is repeated at the end, which is what makes the outline closed and therefore
// usable for a texture.
const std::vector<Point2d> kSquare{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}};

std::shared_ptr<TextureToolpath> makeTexture(TestDocument& doc, const QStringList& ids)
{
    // Every toolpath made here gets the same id, so tests must tell them apart by pointer or name.
    auto t = std::dynamic_pointer_cast<TextureToolpath>(TextureToolpath::create(&doc, "texture-uuid"));
    t->setElementIds(ids);
    return t;
}

TextureOutput write(TextureToolpath& t, bool force = false, double retract = 5.0)
{
    // A new recorder for each call means that moves from different writes never mix. The result of
    // output is dropped, so callers judge by what was recorded.
    TextureOutput out;
    t.output(Point(0, 0, 0), &out, std::make_shared<vx::progress>(), force, retract);
    return out;
}

std::string strokesText(const std::vector<CPolyline>& strokes)
{
    std::ostringstream s;
    // 17 significant digits reproduce a double exactly, so equal texts mean equal coordinates.
    // Each stroke is one line of x y pairs without Z, the form the Python script reads.
    s.precision(17);
    for (const CPolyline& p : strokes) {
        for (const Point& q : p.GetPoints())
            s << q.x << ' ' << q.y << ' ';
        s << '\n';
    }
    return s.str();
}

// The deepest point of every stroke, as a positive depth below the job's zero.
std::vector<double> deepest(const std::vector<CPolyline>& strokes, double startDepth)
{
    std::vector<double> out;
    for (const CPolyline& p : strokes) {
        // Stroke Z is relative to the start depth, so a low of -3 with a start depth of 1 gives 4.
        // Starting from 0 means that a stroke which never goes below zero counts as the start
        // depth itself.
        double low = 0.0;
        for (const Point& q : p.GetPoints())
            low = std::min(low, q.z);
        out.push_back(startDepth - low);
    }
    return out;
}

} // namespace

TEST_CASE("texture: identity and a new toolpath's values")
{
    TestDocument doc;
    auto t = makeTexture(doc, {});
    auto u = makeTexture(doc, {});
    CHECK(t->name().startsWith("Texture Toolpath "));
    const int n = t->name().mid(QString("Texture Toolpath ").size()).toInt();
    CHECK(u->name() == QString("Texture Toolpath %1").arg(n + 1));
    CHECK(t->clone("c")[0]->name() == t->name()); // copies do not count
    // The clone above took no number: n and n + 1 went to t and u, so the next new toolpath gets n
    // + 2.
    CHECK(makeTexture(doc, {})->name() == QString("Texture Toolpath %1").arg(n + 2));
    CHECK(t->typeName() == "Texture Toolpath");
    CHECK(t->typeId() == "texture2d");
    CHECK(t->typeKey() == "texture_toolpath");
    CHECK(t->version() == 1);

    CHECK(t->startDepth().getString() == "0.000");
    CHECK(t->minDepth().getString() == "5.000");
    CHECK(t->maxDepth().getString() == "10.000");
    CHECK(t->stepover() == 3.0);
    CHECK(t->stepoverVariation() == 0.5);
    CHECK(t->minLength() == 15.0);
    CHECK(t->maxLength() == 30.0);
    CHECK(t->minOverlap() == 0.5);
    // The max overlap starts below the min overlap. A calculation works with the max raised to 0.5
    // and hands that value back with its result.
    CHECK(t->maxOverlap() == 0.3);
    CHECK(t->angle() == 20.0);
    CHECK(t->feedrate() == 10.0);
    CHECK(t->plungeRate() == 10.0);
    CHECK(t->rpm() == 1000);
    CHECK(t->tolerance() == 0.01);
    CHECK_FALSE(t->isValid());
    // Before a calculation the progress is 0.01, not 0, and it returns there when an edit makes
    // the result invalid.
    CHECK(t->progress() == 0.01);
    double end = 0;
    CHECK(t->evaluateEndDepth(metricContext(), end));
    // The end depth is the max depth, here the new toolpath's 10.000.
    CHECK(end == 10.0);
}

TEST_CASE("texture: strokes lie inside the closed outline and the tile, between the depth limits")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    // This line does not close and must be ignored. It lies partly inside the tile, so strokes
    // made from it would fail the containment check below.
    holes::addPolyline(doc, "open", {{50, 0}, {90, 0}, {90, 40}});
    auto t = makeTexture(doc, {"sq", "open"});
    t->setStartDepth(Parameter(1.0));
    t->setMinDepth(Parameter(0.5));
    t->setMaxDepth(Parameter(2.0));
    ToolpathTile tile;
    // The tile cuts the 40 by 40 square at y = 25, so strokes may only lie in the lower 40 by 25
    // part.
    tile.Set(Point2d(-5, -5), Point2d(100, 25));
    REQUIRE(t->calculate(tile, metricContext(), false));
    CHECK(t->isValid());
    CHECK(t->errorCode() == 0);
    const std::vector<CPolyline> strokes = t->results();
    // The bounds below would hold trivially for an empty result, so a fair number of strokes is
    // required first.
    REQUIRE(strokes.size() > 10);
    CHECK(t->stroke().size() == static_cast<int>(strokes.size()));
    CHECK(t->machiningTime() > 0.0);

    // Shapely checks the strokes independently of the toolpath's own geometry code. The region is
    // widened by 0.001 for the rounding, and a stroke outside it raises an assertion, so "ok" is
    // printed only when all lines pass.
    const char* script = R"(
import sys
from shapely.geometry import Polygon, LineString, box
# The operation merges the outlines on a grid of rounded coordinates.
region = Polygon([(0,0),(40,0),(40,40),(0,40)]).intersection(box(-5, -5, 100, 25)).buffer(1e-3)
n = 0
for line in sys.stdin:
    v = list(map(float, line.split()))
    pts = list(zip(v[0::2], v[1::2]))
    if len(pts) < 2:
        continue
    assert region.contains(LineString(pts)), "stroke outside: %s" % (pts,)
    n += 1
print("ok", n)
)";
    const auto run = tsupport::RunPython(script, {}, strokesText(strokes));
    CHECK_MESSAGE(run.out.rfind("ok ", 0) == 0, (run.out + run.err));

    // The written cuts lie between the start depth and the max depth.
    const TextureOutput out = write(*t);
    // Rapids and retracts are left out because they run above the stock. Without any cut, lowest
    // would stay at 1e9 and the last check would fail.
    double highest = -1e9, lowest = 1e9;
    for (const holes::Move& m : out.moves) {
        if (m.kind == 'L' || m.kind == 'P') {
            highest = std::max(highest, m.p.z);
            lowest = std::min(lowest, m.p.z);
        }
    }
    CHECK(highest <= -1.0 + 1e-9);
    // The max depth counts from the job's zero, not from the start depth: a start of 1 and a max
    // of 2 end at -2, not -3.
    CHECK(lowest >= -2.0 - 1e-9);
    CHECK(lowest < -1.5);
}

TEST_CASE("texture: depth limits take magnitudes, and a max below the min is raised to it")
{
    // The deepest point of a stroke is drawn from 0.1 to 1 times the max depth (start 0); the
    // min depth only raises the max depth.
    struct Case
    {
        const char* minDepth;
        const char* maxDepth;
        // Bounds for the deepest stroke of all; high is also the max depth in effect, from which
        // the limit for the shallowest stroke follows. For 8 that limit is 0.1 * 8 - 0.03 = 0.77.
        double low, high;
    };
    // In the first row the min of 8 replaces the max of 4, and the low bound of 4.5 can only be
    // reached if it does. The next two rows show that a minus sign is dropped on either limit. The
    // low bounds leave plenty of room because the depths are random.
    const Case cases[] = {
        {"8", "4", 4.5, 8.0}, {"2", "-4", 2.5, 4.0}, {"-2", "4", 2.5, 4.0}, {"1", "2", 0.2, 2.0}};
    for (const Case& c : cases) {
        CAPTURE(c.maxDepth);
        TestDocument doc;
        holes::addPolyline(doc, "sq", kSquare);
        auto t = makeTexture(doc, {"sq"});
        t->setMinDepth(Parameter(std::string(c.minDepth)));
        t->setMaxDepth(Parameter(std::string(c.maxDepth)));
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
        const std::vector<double> depths = deepest(t->results(), 0.0);
        REQUIRE(depths.size() > 10);
        const double deepestCut = *std::max_element(depths.begin(), depths.end());
        CHECK(deepestCut <= c.high + 1e-9);
        CHECK(deepestCut >= c.low);
        // Simplifying at the preview tolerance may cut a little off the deepest point.
        CHECK(*std::min_element(depths.begin(), depths.end()) >= 0.1 * c.high - 0.03);
    }
}

TEST_CASE("texture: two calculations of the same input differ")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"sq"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const std::string first = strokesText(t->results());
    // With true as the last argument the strokes are calculated again although nothing was
    // changed.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    CHECK(strokesText(t->results()) != first);
    // A copy is seeded anew as well.
    auto copy = std::dynamic_pointer_cast<TextureToolpath>(t->clone("copy")[0]);
    REQUIRE(copy->calculate(ToolpathTile(), metricContext(), false));
    CHECK(strokesText(copy->results()) != strokesText(t->results()));
}

TEST_CASE("texture: failures in order, and a failed texture calculates again once changed")
{
    struct Case
    {
        const char* start;
        const char* minDepth;
        const char* maxDepth;
        const char* message;
    };
    // The second row has two bad texts and reports the max depth, so that one is evaluated before
    // the start depth.
    const Case cases[] = {
        {"0", "5", "nope", "Error parsing Max Depth"},
        {"nope", "5", "nope", "Error parsing Max Depth"},
        {"nope", "5", "10", "Error parsing Start Depth"},
        {"0", "nope", "10", "Error parsing min Depth"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.message);
        TestDocument doc;
        holes::addPolyline(doc, "sq", kSquare);
        auto t = makeTexture(doc, {"sq"});
        t->setStartDepth(Parameter(std::string(c.start)));
        t->setMinDepth(Parameter(std::string(c.minDepth)));
        t->setMaxDepth(Parameter(std::string(c.maxDepth)));
        CHECK_FALSE(t->calculate(ToolpathTile(), metricContext(), false));
        CHECK(t->errorCode() == 2);
        CHECK(t->errorMessage() == c.message);
        CHECK_FALSE(t->isCalculating());
        CHECK(t->results().empty());
        // Forcing the output overrides a disabled toolpath, but not a failed calculation.
        CHECK(write(*t, true).moves.empty());
    }

    TestDocument doc;
    holes::addPolyline(doc, "open", {{0, 0}, {40, 0}, {40, 40}});
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"open"});
    vx::ThreadPool pool(2);
    fixture::managerPass(*t, pool, metricContext());
    CHECK(t->errorCode() == 2);
    CHECK(t->errorMessage() == "No closed vectors selected");
    CHECK_FALSE(t->isCalculating());
    // Not started again while the error stands.
    CHECK(t->isValid());
    // Changing the selection clears the error, and this is what lets the next manager pass start a
    // calculation.
    t->setElementIds({"sq"});
    CHECK(t->errorCode() == 0);
    fixture::managerPass(*t, pool, metricContext());
    // Both conditions are needed: the job may have ended while its result still waits to be taken
    // over.
    REQUIRE(waitFor([&] { return !t->isCalculating() && !t->hasPendingResult(); }));
    CHECK(t->isValid());
    CHECK_FALSE(t->results().empty());
}

TEST_CASE("texture: tidied values come back with the result")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"sq"});
    CHECK(t->maxOverlap() == 0.3);
    vx::ThreadPool pool(2);
    REQUIRE(t->calculateInThreadPool(ToolpathTile(), metricContext(), pool, false));
    // The worker's copy is tidied, not the toolpath's values.
    CHECK(t->maxOverlap() == 0.3);
    REQUIRE(waitFor([&] { return !t->isCalculating() && !t->hasPendingResult(); }));
    CHECK(t->minOverlap() == 0.5);
    CHECK(t->maxOverlap() == 0.5);
    QJsonObject params;
    t->writeParameters(params);
    // The raised value is also what gets saved, so the parameters match the strokes on screen.
    CHECK(params.value("min_overlap").toDouble() == 0.5);
    CHECK(params.value("max_overlap").toDouble() == 0.5);
    CHECK(t->isValid());
    CHECK(t->progress() == 1.0);
}

TEST_CASE("texture: parameter JSON, its read defaults, and reading leaves the toolpath invalid")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"sq"});
    // An expression must survive saving and reading as text; storing its value would cut the link
    // to t.
    t->setMaxDepth(Parameter(std::string("t/2")));
    t->setStepover(2.5);
    t->setAngle(33.0);
    QJsonObject params;
    t->writeParameters(params);
    const QStringList keys{"speeds",      "tool",      "tolerance",  "automatic_parameters", "start_depth",
                           "max_depth",   "min_depth", "max_length", "min_length",           "max_overlap",
                           "min_overlap", "angle",     "stepover",   "stepover_variation"};
    // Equal counts together with the loop below rule out both missing and additional keys.
    CHECK(params.keys().size() == keys.size());
    for (const QString& k : keys)
        CHECK_MESSAGE(params.contains(k), k.toStdString());
    CHECK(params.value("max_depth").toString() == "t/2");
    CHECK(params.value("start_depth").toString() == "0.000");

    auto back = makeTexture(doc, {"sq"});
    // Reading must invalidate a result, so there has to be a valid one first.
    REQUIRE(back->calculate(ToolpathTile(), metricContext(), false));
    REQUIRE(back->readParameters(params, 1));
    CHECK_FALSE(back->isValid());
    CHECK(back->maxDepth().getString() == "t/2");
    CHECK(back->stepover() == 2.5);
    CHECK(back->angle() == 33.0);

    QJsonObject sparse;
    // The depth is given as a number instead of a text, and is read as "4.000".
    sparse.insert("max_depth", 4.0);
    auto empty = makeTexture(doc, {});
    REQUIRE(empty->readParameters(sparse, 1));
    // Missing keys take read defaults, which differ from a new toolpath's values: the min length
    // becomes 30 instead of 15, the angle 0 instead of 20 and the tolerance 0 instead of 0.01.
    CHECK(empty->minLength() == 30.0);
    CHECK(empty->maxLength() == 30.0);
    CHECK(empty->angle() == 0.0);
    CHECK(empty->stepover() == 3.0);
    CHECK(empty->stepoverVariation() == 0.0);
    CHECK(empty->tolerance() == 0.0);
    CHECK_FALSE(empty->automaticParameters());
    CHECK(empty->maxDepth().getString() == "4.000");
    CHECK(empty->minDepth().getString().empty());

    // The very same tool invalidates all the same.
    t->setMaxDepth(Parameter(6.0));
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    REQUIRE(t->isValid());
    t->setTool(t->tool());
    CHECK_FALSE(t->isValid());
}

TEST_CASE("texture: rates change G-code, not validity or the stored time")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"sq"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const double minutes = t->machiningTime();
    int changed = 0;
    // The connection lives as long as this object. It is declared after the counter and so
    // destroyed before it, which keeps the lambda from using a dead reference.
    QObject scope;
    QObject::connect(t.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
    t->setFeedrate(1234.0);
    t->setFeedrate(1234.0 + 1e-4); // within the tolerance: nothing
    t->setRpm(16000);
    // One signal for the first feed rate and one for the speed; the change of 0.0001 in between
    // sends none and leaves the rate at 1234.0.
    CHECK(changed == 2);
    CHECK(t->isValid());
    CHECK(t->machiningTime() == minutes);

    const TextureOutput out = write(*t);
    REQUIRE_FALSE(out.feedUsed.empty());
    CHECK(out.feedUsed.back() == 1234.0);
    CHECK(out.spindle == std::vector<int>{1});
    // The speed in rpm travels with the tool, while the spindle call happens once and carries 1.
    CHECK(out.toolRpm == 16000);
}

TEST_CASE("texture: each stroke starts from the retract height and ends with a retract")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"sq"});
    t->setStartDepth(Parameter(2.0));
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const std::vector<CPolyline> strokes = t->results();
    const TextureOutput out = write(*t, false, 7.0);
    std::size_t i = 0, count = 0;
    for (const CPolyline& s : strokes) {
        // A stroke with fewer than two points has nothing to cut and produces no moves.
        if (s.Size() < 2)
            continue;
        REQUIRE(i + s.Size() + 1 < out.moves.size() + 1);
        const Point first = s.GetPoints()[0];
        CHECK(out.moves[i].kind == 'R');
        CHECK(out.moves[i].p.z == 7.0);
        CHECK(out.moves[i].p.x == doctest::Approx(first.x));
        CHECK(out.moves[i + 1].kind == 'P');
        // The start depth is taken off when the moves are written: a stroke point at Z 0 is
        // plunged to at -2.
        CHECK(out.moves[i + 1].p.z == doctest::Approx(first.z - 2.0));
        CHECK(out.moves[i + s.Size()].kind == 'L');
        CHECK(out.moves[i + s.Size() + 1].kind == 'T');
        // A stroke of n points gives a rapid, a plunge to the first point, n - 1 feed moves and a
        // retract, n + 2 in all. Three points give R P L L T.
        i += s.Size() + 2;
        ++count;
    }
    CHECK(count > 0);
    // Ending exactly at the last move shows that nothing else is written between or after the
    // strokes.
    CHECK(i == out.moves.size());

    t->setEnabled(false);
    CHECK(write(*t, false).moves.empty());
    CHECK_FALSE(write(*t, true).moves.empty());
}

TEST_CASE("texture: an invalidated texture keeps its old preview until the next preparation")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"sq"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const int shown = t->stroke().size();
    REQUIRE(shown > 0);
    // Starts with one entry, so that an empty list at the end proves the signal arrived and
    // carried an empty preview.
    QVector<QPolygonF> last{QPolygonF()};
    QObject scope;
    QObject::connect(t.get(), &IToolpath::toolpathStrokeChnaged, &scope,
                     [&](QVector<QPolygonF> s) { last = s; });
    t->setAngle(60.0);
    CHECK_FALSE(t->isValid());
    CHECK(t->stroke().size() == shown);
    CHECK(t->progress() == 0.01);
    // ...but its moves are not written any more.
    CHECK(write(*t, true).moves.empty());

    // No element has this id, so the calculation fails, and the failed run is what finally removes
    // the old preview.
    t->setElementIds({"nothing"});
    CHECK_FALSE(t->calculate(ToolpathTile(), metricContext(), false));
    CHECK(t->stroke().isEmpty());
    CHECK(last.isEmpty());
}

TEST_CASE("texture: invalidations during 200 calculations never leave an old result valid")
{
    TestDocument doc;
    // Small, so that each calculation takes a few milliseconds and an edit often lands mid-way.
    holes::addPolyline(doc, "sq", {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}});
    auto t = makeTexture(doc, {"sq"});
    vx::ThreadPool pool(2);
    auto rng = tsupport::MakeRng();
    std::uniform_int_distribution<int> pause(0, 3000);
    int invalidated = 0, midway = 0;
    for (int i = 0; i < 200; ++i) {
        // The stepover cycles through 1.0 to 2.5 in steps of 0.25, and the edit below adds 0.125,
        // so an edited value never equals a planned one. All of them are exact in binary, which
        // allows the == at the end.
        const double wanted = 1.0 + (i % 7) * 0.25;
        t->setStepover(wanted);
        fixture::managerPass(*t, pool, metricContext());
        // A random wait of up to 3 ms moves the edit to different moments of the calculation.
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        if (i % 2 == 0) {
            // An edit while the job may still run.
            midway += t->isCalculating() ? 1 : 0;
            t->setStepover(wanted + 0.125);
            ++invalidated;
        }
        // The manager pass is repeated inside the wait because an edit may make the running job's
        // result useless, and a new calculation then has to be started.
        REQUIRE(waitFor([&] {
            fixture::managerPass(*t, pool, metricContext());
            return t->isValid() && !t->isCalculating() && !t->hasPendingResult();
        }));
        CAPTURE(i);
        REQUIRE(t->errorCode() == 0);
        // A result from before the edit would show here: it would hold 1.0 where the toolpath now
        // has 1.125.
        CHECK(t->resultParameters().stepover == t->stepover());
    }
    CHECK(invalidated == 100);
    MESSAGE("edits during a calculation: " << midway);
    // If no edit ever hit a running job, the test would pass without having tried the overlap it
    // is about.
    CHECK(midway > 0);
}

TEST_CASE("texture: undo restores values, depth texts, tool and selection")
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    holes::addPolyline(doc, "sq2", {{50, 0}, {60, 0}, {60, 10}, {50, 10}, {50, 0}});
    auto t = makeTexture(doc, {"sq"});
    qvTool small;
    small.setDiameter(2.0);
    small.setType(1);
    t->setTool(small);
    t->setMinDepth(Parameter(1.0));
    t->setMaxDepth(Parameter(std::string("3")));
    const QString name = t->name();
    // The state is captured now, before the edits below, and comes back when the returned function
    // is called.
    auto restore = t->restoreStateAction();

    qvTool big;
    big.setDiameter(6.0);
    t->setTool(big);
    t->setMaxDepth(Parameter(std::string("8")));
    t->setStepover(5.0);
    t->setElementIds({"sq2"});
    t->setName("renamed");
    // Makes the changed toolpath valid, so that the invalid state after the restore is an effect
    // of the restore.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));

    CHECK(restore(nullptr));
    CHECK_FALSE(t->isValid());
    CHECK(t->tool().diameter() == 2.0);
    CHECK(t->maxDepth().getString() == "3");
    CHECK(t->stepover() == 3.0);
    CHECK(t->elementIds() == QStringList{"sq"});
    CHECK(t->name() == name);
    // The tool reaches the cutter the moves announce.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    double deepestCut = 0.0;
    for (double d : deepest(t->results(), 0.0))
        deepestCut = std::max(deepestCut, d);
    // The new strokes keep to the restored max depth of 3; with the 8 set in between they could go
    // deeper.
    CHECK(deepestCut <= 3.0 + 1e-9);
}

// The suite name lets a test run leave this case out, as it starts an external interpreter.
TEST_CASE("texture: the moves run in a G-code interpreter" * doctest::test_suite("slow"))
{
    TestDocument doc;
    holes::addPolyline(doc, "sq", kSquare);
    auto t = makeTexture(doc, {"sq"});
    t->setStartDepth(Parameter(1.0));
    t->setMinDepth(Parameter(0.5));
    t->setMaxDepth(Parameter(1.5));
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const TextureOutput out = write(*t, false, 5.0);

    const auto result = rs274::run(out.program());
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    CHECK(result.out.find("PROGRAM_END()") != std::string::npos);
    const std::vector<Point> feeds = rs274::feeds(result.out);
    for (const Point& p : feeds) {
        // The tolerance is wider than in the direct checks because the positions have passed
        // through G-code text and back.
        CHECK(p.z <= -1.0 + 1e-6);
        CHECK(p.z >= -1.5 - 1e-6);
    }
    // Guards against a loop that ran over few or no feeds and so checked nothing.
    CHECK(feeds.size() > 50);
}
