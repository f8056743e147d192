/*
 * Drives a contour toolpath through calculate and output against a small test document, checking
 * both what reaches its operation and the text it writes. The helpers put polylines into the
 * document under string ids; a test then selects ids, changes settings, calculates, and looks at
 * lastOperation, stroke or the recorded output. A setter that really changes something leaves the
 * toolpath invalid until the next calculation, and many checks rest on that. The last two tests
 * also calculate on a thread pool, so they have to wait for results before they look.
 */
#include "toolpath_fixture.h"

#include "operations/ContourOp.h"
#include "testsupport.h"
#include "toolpaths/kinds/ContourToolpath.h"

#include <doctest/doctest.h>

#include <QJsonObject>

#include <cmath>
#include <thread>

using namespace fixture;

namespace {

// The cast is unchecked and relies on create building a contour. Each call takes a fresh uuid, so
// several contours can share one document.
std::shared_ptr<ContourToolpath> makeContour(ToolpathDocument* doc)
{
    return std::static_pointer_cast<ContourToolpath>(ContourToolpath::create(doc, LoopToolpath::newUuid()));
}

// Using an id again replaces the element stored under it, which is how a test changes geometry.
// The toolpath is not told about it: the test must call elementGeometryChanged itself, or a cached
// input stays in use.
void addPath(TestDocument& doc, const QString& id, const CPolyline2d& p, const std::vector<Tab>& tabs = {})
{
    auto geometry = PathGeometry::fromPolyline(p);
    doc.elements.insert(id, tabs.empty() ? geometry : geometry->withTabs(tabs));
}

// The fifth point repeats the first, and that makes the path count as closed. Without it the
// outline would be one more open path and the ClosedPathCount checks would fail.
CPolyline2d rectangle(double w, double h)
{
    CPolyline2d p;
    p.Add(0, 0).Add(w, 0).Add(w, h).Add(0, h).Add(0, 0);
    return p;
}

CPolyline2d line(double x0, double y0, double x1, double y1)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x1, y1);
    return p;
}

Tab tabAt(double x, double y)
{
    Tab t;
    t.pos = Point2d(x, y);
    return t;
}

// Writes from the origin with a retract height of 5 and no progress node. An empty string means
// the toolpath wrote nothing at all, which the tests use as the sign of a dropped or skipped
// result.
std::string outputText(IToolpath& t, bool force = false)
{
    RecordingOutput out;
    t.output(Point(0, 0, 0), &out, nullptr, force, 5.0);
    return out.text;
}

} // namespace

TEST_CASE("a new contour: numbered name, defaults, identity, invalid")
{
    TestDocument doc;
    auto a = makeContour(&doc);
    auto b = makeContour(&doc);
    // The counter is shared by the contours created in this process, so the number depends on
    // which tests ran before. It is therefore read from the first name: "Contour Toolpath 7" gives
    // 7, and the next contour must then be 8.
    const int n = a->name().mid(QString("Contour Toolpath ").size()).toInt();
    CHECK(a->name().startsWith("Contour Toolpath "));
    CHECK(b->name() == QString("Contour Toolpath %1").arg(n + 1));
    CHECK(a->offsetDirection() == -1);
    CHECK(a->stepdown() == 3.0);
    CHECK(a->rampAngle() == 20.0);
    CHECK(a->tabWidth() == 12.0);
    CHECK(a->tabHeight() == 3.0);
    CHECK(a->startDepth().value() == 0.0);
    CHECK(a->endDepth().value() == 10.0);
    CHECK_FALSE(a->isValid());
    // With nothing running, progress reads as complete, even though no calculation has taken place
    // yet.
    CHECK(a->progress() == 1.0);
    CHECK(a->typeName() == "Toolpath");
    CHECK(a->typeId() == "contour2d");
    CHECK(a->typeKey() == "contour");

    // A copy keeps the settings and name but not the counter or the result.
    a->setStepdown(2.0);
    auto copy = a->clone("{copy}");
    REQUIRE(copy.size() == 1);
    auto c = std::static_pointer_cast<ContourToolpath>(copy[0]);
    CHECK(c->name() == a->name());
    CHECK(c->stepdown() == 2.0);
    CHECK_FALSE(c->isValid());
    // The first two contours took n and n + 1 and the clone took no number, so this one gets n +
    // 2.
    CHECK(makeContour(&doc)->name() == QString("Contour Toolpath %1").arg(n + 2));
}

TEST_CASE("preparation: depths, stepdown and selection checked in order")
{
    struct Case
    {
        const char* start;
        const char* end;
        double stepdown;
        bool select;
        const char* error; // null: calculates
        double top, bottom;
    };
    // The sign of a typed depth is ignored: "10" and "-10" both end at -10, and a start of "-2"
    // begins at -2. The failing rows fix the order of the checks, since only the first failure is
    // reported: with both depths unreadable the end depth is named, and with depths 0 and 0 plus a
    // stepdown of 0 the depth message wins. Equal depths pass at 5 but not at 0. The messages are
    // compared letter by letter, spelling included.
    const Case cases[] = {
        {"0", "10", 3.0, true, nullptr, 0.0, -10.0},
        {"0", "-10", 3.0, true, nullptr, 0.0, -10.0},
        {"-2", "10", 3.0, true, nullptr, -2.0, -10.0},
        {"5", "5", 3.0, true, nullptr, -5.0, -5.0},
        {"0", "0", 3.0, true, "Max Depth must be grater than Start Depth", 0, 0},
        {"5.01", "5", 3.0, true, "Max Depth must be grater than Start Depth", 0, 0},
        {"1+*", "1+*", 3.0, true, "Error parsing Max Depth", 0, 0},
        {"1+*", "10", 3.0, true, "Error parsing Start Depth", 0, 0},
        {"0", "10", 0.0, true, "Invalid Stepdown", 0, 0},
        {"0", "10", -1.0, true, "Invalid Stepdown", 0, 0},
        {"0", "0", 0.0, true, "Max Depth must be grater than Start Depth", 0, 0},
        {"0", "10", 3.0, false, "No vectors selected", 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.start));
        CAPTURE(std::string(c.end));
        CAPTURE(c.stepdown);
        TestDocument doc;
        addPath(doc, "r", rectangle(20, 10));
        auto t = makeContour(&doc);
        if (c.select)
            t->setElementIds({"r"});
        t->setStartDepth(Parameter(std::string(c.start)));
        t->setEndDepth(Parameter(std::string(c.end)));
        t->setStepdown(c.stepdown);
        const bool ok = t->calculate(ToolpathTile(), metricContext(), false);
        // A failed preparation returns early and must still clear the calculating flag, otherwise
        // code that waits for the toolpath to finish would wait forever.
        CHECK_FALSE(t->isCalculating());
        if (c.error) {
            CHECK_FALSE(ok);
            CHECK(t->errorCode() == 2);
            CHECK(t->errorMessage() == c.error);
            CHECK_FALSE(t->isValid());
            CHECK(outputText(*t).empty());
        } else {
            CHECK(ok);
            CHECK(t->errorCode() == 0);
            CHECK(t->isValid());
            auto op = t->lastOperation();
            REQUIRE(op);
            CHECK(op->GetStartZ() == doctest::Approx(c.top));
            CHECK(op->GetEndZ() == doctest::Approx(c.bottom));
            CHECK_FALSE(t->stroke().isEmpty());
            // Equal depths leave nothing to cut.
            CHECK((t->machiningTime() > 0.0) == (c.top != c.bottom));
            // Valid and not forced: nothing is recalculated.
            CHECK(t->calculate(ToolpathTile(), metricContext(), false));
        }
    }
}

TEST_CASE("what the operation receives: closed and open paths, stock, direction, tabs")
{
    TestDocument doc;
    // The rectangle carries two tabs and the line one, so the operation should receive three, from
    // closed and open paths alike.
    addPath(doc, "r", rectangle(50, 30), {tabAt(25, 0), tabAt(50, 15)});
    addPath(doc, "l", line(100, 0, 150, 0), {tabAt(125, 0)});
    // A path of a single point is selected too, but must be counted neither as closed nor as open.
    CPolyline2d dot;
    dot.Add(5, 5);
    addPath(doc, "dot", dot);
    auto t = makeContour(&doc);
    t->setElementIds({"r", "l", "dot"});
    t->setStockToLeave(0.5);

    // 5 and 7 are not directions: the operation keeps the one it had (0 before any).
    struct Case
    {
        int direction;
        int handed;
        double stock;
    };
    // The order of the rows matters because the operation carries its direction from one
    // calculation to the next: 5 comes first and leaves the initial 0, while 7 follows 2 and
    // leaves 2. The stock of 0.5 is handed over only for directions 1 and -1; the other rows
    // expect 0 although the setting itself stays at 0.5.
    const Case cases[] = {{5, 0, 0.0}, {1, 1, 0.5}, {0, 0, 0.0}, {-1, -1, 0.5}, {2, 2, 0.0}, {7, 2, 0.0}};
    for (const Case& c : cases) {
        CAPTURE(c.direction);
        t->setOffsetDirection(c.direction);
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
        auto op = t->lastOperation();
        REQUIRE(op);
        CHECK(op->GetOffsetDir() == c.handed);
        CHECK(op->GetStockToLeave() == c.stock);
        CHECK(op->ClosedPathCount() == 1);
        CHECK(op->openPaths.size() == 1);
        CHECK(op->tabs.size() == 3);
    }

    // Ignoring tabs empties both the operation's list and the positions the toolpath reports. The
    // elements keep their tabs, so clearing the flag brings all three back.
    t->setIgnoreTabs(true);
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    CHECK(t->lastOperation()->tabs.empty());
    CHECK(t->tabPositions().empty());
    t->setIgnoreTabs(false);
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    CHECK(t->lastOperation()->tabs.size() == 3);

    // Tabs follow a change of the element.
    addPath(doc, "r", rectangle(50, 30));
    // The calculation after this is not forced, so this notice alone has to invalidate the result
    // and drop the cached input. The rectangle has lost its two tabs, which leaves the one on the
    // line.
    t->elementGeometryChanged("r");
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    CHECK(t->lastOperation()->tabs.size() == 1);
}

TEST_CASE("setters compare before storing; signals and invalidation")
{
    TestDocument doc;
    addPath(doc, "r", rectangle(20, 10));
    auto t = makeContour(&doc);
    t->setElementIds({"r"});
    int changed = 0, docChanged = 0;
    // Context object for the connections. It is declared after the counters and so destroyed
    // before them, which cuts the connections while the variables the lambdas write to still
    // exist.
    QObject scope;
    QObject::connect(t.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
    QObject::connect(t.get(), &IToolpath::toolpathDocumentChanged, &scope, [&] { ++docChanged; });
    // A listener that reads back while the signal is delivered must not block.
    QObject::connect(t.get(), &IToolpath::toolpathChanged, &scope, [&] { (void)t->tabWidth(); });

    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const double feed = t->feedrate();
    // Differences of 0.0004 count as equal and the 0.0006 used further down does not, so the
    // tolerance lies between the two. Storing an unchanged rpm, depth or tool must be just as
    // silent: no signal, and the result stays valid.
    t->setFeedrate(feed + 0.0004);
    t->setTabWidth(12.0004);
    t->setRampAngle(20.0004);
    t->setRpm(t->rpm());
    t->setStartDepth(t->startDepth());
    t->setTool(t->tool());
    CHECK(changed == 0);
    CHECK(t->isValid());

    t->setFeedrate(feed + 0.0006);
    CHECK(changed == 1);
    CHECK(docChanged == 1);
    CHECK_FALSE(t->isValid());
    // NaN compares unequal to everything, itself included, so the second call counts as a change
    // as well. One signal from the feedrate plus these two makes three.
    t->setStockToLeave(std::nan(""));
    t->setStockToLeave(std::nan(""));
    CHECK(changed == 3);

    // The diameter is edited on a local copy, so the toolpath sees nothing until setTool hands the
    // whole tool back as one change.
    qvTool wider = t->tool();
    wider.setDiameter(wider.diameter() + 1.0);
    t->setTool(wider);
    CHECK(changed == 4);
    CHECK(t->tool().diameter() == wider.diameter());
}

TEST_CASE("parameters: written keys, read defaults, reading invalidates")
{
    TestDocument doc;
    auto t = makeContour(&doc);
    t->setStepdown(2.5);
    // The depth is kept as an expression and must come back as the same text, not as the number it
    // evaluates to.
    t->setEndDepth(Parameter(std::string("thickness/2")));
    t->setTabWidth(7.0);
    t->setClimb(true);
    t->setOffsetDirection(1);
    t->setAutomaticParameters(false);
    QJsonObject written;
    t->writeParameters(written);
    // These names are the storage format. "ofset_dir" is spelled with one f in writing and in
    // reading, so correcting it on one side would lose the direction of stored contours.
    for (const char* key : {"speeds", "tool", "stepdown", "stepover", "start_depth", "end_depth",
                            "tab_height", "tab_width", "ignore_tabs", "ramp_angle", "enable_ramping",
                            "ofset_dir", "tolerance", "automatic_parameters", "stock_to_leave", "climb"})
        CHECK_MESSAGE(written.contains(key), key);
    CHECK(written.value("end_depth").toString() == "thickness/2");
    CHECK(written.value("ofset_dir").toInt() == 1);

    auto back = makeContour(&doc);
    int changed = 0, docChanged = 0;
    QObject scope;
    QObject::connect(back.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
    QObject::connect(back.get(), &IToolpath::toolpathDocumentChanged, &scope, [&] { ++docChanged; });
    CHECK(back->readParameters(written, 1));
    CHECK(changed >= 1);
    CHECK(docChanged >= 1);
    CHECK(back->stepdown() == 2.5);
    CHECK(back->endDepth().getString() == "thickness/2");
    CHECK(back->tabWidth() == 7.0);
    CHECK(back->climb());
    CHECK(back->offsetDirection() == 1);
    CHECK_FALSE(back->automaticParameters());
    CHECK(back->tool().sameCutting(t->tool()));

    // A sparse stored contour: numbers become the read defaults, depths numbers or text.
    QJsonObject sparse{{"start_depth", 1.5}, {"ofset_dir", 5}};
    auto old = makeContour(&doc);
    changed = 0;
    QObject::connect(old.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
    CHECK(old->readParameters(sparse, 1));
    CHECK(changed >= 1);
    CHECK(old->tabWidth() == 10.0);
    CHECK(old->tabHeight() == 5.0);
    CHECK(old->stepdown() == 0.0);
    CHECK(old->rampAngle() == 20.0);
    CHECK(old->offsetDirection() == 5);
    CHECK(old->startDepth().getString() == "1.500");
    CHECK(old->endDepth().getString().empty());
}

TEST_CASE("undo restores settings, selection and name, not the automatic flag")
{
    TestDocument doc;
    addPath(doc, "a", rectangle(20, 10));
    addPath(doc, "b", rectangle(5, 5));
    auto t = makeContour(&doc);
    t->setElementIds({"a"});
    t->setName("Outer");
    t->setAutomaticParameters(true);
    // The snapshot is taken here, with the automatic flag on. Everything changed below must return
    // to this state, except the flag, which stays off after the undo.
    auto undo = t->restoreStateAction();

    t->setElementIds({"b"});
    t->setName("Other");
    t->setStepdown(1.0);
    t->setEndDepth(Parameter(std::string("4")));
    t->setClimb(true);
    t->setIgnoreTabs(true);
    t->setOffsetDirection(0);
    t->setAutomaticParameters(false);
    // Makes the changed contour valid first, so that the check after the undo shows that restoring
    // invalidates a good result.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));

    CHECK(undo(&doc));
    CHECK_FALSE(t->isValid());
    CHECK(t->elementIds() == QStringList{"a"});
    CHECK(t->name() == "Outer");
    CHECK(t->stepdown() == 3.0);
    CHECK(t->endDepth().getString() == "10.000");
    CHECK_FALSE(t->climb());
    CHECK(t->offsetDirection() == -1);
    CHECK_FALSE(t->automaticParameters());

    std::weak_ptr<ContourToolpath> weak = t;
    // The undo action must not keep the toolpath alive. Deletion is deferred to the event loop, so
    // the posted delete events are sent by hand before the action is expected to report that its
    // toolpath is gone.
    t.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHECK_FALSE(undo(&doc));
}

TEST_CASE("output: disabled, forced, kept while invalid, dropped by the next preparation")
{
    TestDocument doc;
    addPath(doc, "r", rectangle(20, 10));
    auto t = makeContour(&doc);
    // Forcing overrides the enabled flag, but it cannot produce moves for a contour that was never
    // calculated.
    CHECK(outputText(*t, true).empty());
    t->setElementIds({"r"});
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    const std::string full = outputText(*t);
    CHECK_FALSE(full.empty());

    t->setEnabled(false);
    auto node = std::make_shared<vx::progress>();
    RecordingOutput none;
    // A disabled toolpath reports success and still brings its progress node to 1.0, so a caller
    // that follows the node sees the skipped part as finished.
    CHECK(t->output(Point(0, 0, 0), &none, node, false, 5.0));
    CHECK(none.text.empty());
    CHECK(node->GetPercentComplete() == 1.0);
    CHECK(outputText(*t, true) == full);
    t->setEnabled(true);

    // The change clears the preview at once, while the output keeps writing the last finished
    // result. That result is dropped only when the next preparation begins, here one that fails
    // because both depths are 0.
    t->setTabWidth(20.0);
    CHECK_FALSE(t->isValid());
    CHECK(t->stroke().isEmpty());
    CHECK(outputText(*t) == full);
    t->setEndDepth(Parameter(std::string("0")));
    CHECK_FALSE(t->calculate(ToolpathTile(), metricContext(), false));
    CHECK(outputText(*t).empty());
}

TEST_CASE("a rectangle and an open line cut at every level on the offset outline, raised at the tabs" *
          doctest::test_suite("slow"))
{
    for (const char* end : {"10", "-10"}) {
        CAPTURE(std::string(end));
        TestDocument doc;
        addPath(doc, "r", rectangle(50, 30), {tabAt(25, 0), tabAt(0, 15)});
        addPath(doc, "l", line(100, 0, 150, 0));
        auto t = makeContour(&doc);
        t->setElementIds({"r", "l"});
        qvTool tool = t->tool();
        // The radius of 3.175 is the offset the script below expects around the rectangle. It has
        // to change together with the 6.35 there.
        tool.setDiameter(6.35);
        t->setTool(tool);
        t->setOffsetDirection(1);
        t->setStepdown(3.0);
        t->setEndDepth(Parameter(std::string(end)));
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
        auto op = t->lastOperation();
        REQUIRE(op);
        CHECK(op->ClosedPathCount() == 1);
        CHECK(op->openPaths.size() == 1);
        CHECK(op->GetStartZ() == 0.0);
        CHECK(op->GetEndZ() == -10.0);
        CHECK(op->tabs.size() == 2);

        const std::string moves = outputText(*t);
        // The script takes the end point of every G1 move and measures its distance to the
        // rectangle grown by the tool radius. Moves beyond x = 80 belong to the open line and are
        // skipped. From 0 in steps of 3 the levels are -3, -6, -9 and a last short one at -10.
        // Heights near x = 25 on the lower side are gathered separately, because the tab at (25,
        // 0) lifts the cutter there.
        const auto r = tsupport::RunPython(R"(
import sys
from shapely.geometry import Point, box
ring = box(0, 0, 50, 30).buffer(6.35 / 2 + 0.0, resolution=64).exterior
levels, worst, raised = set(), 0.0, set()
for line in sys.stdin:
    f = line.split()
    if f[0] != 'G1':
        continue
    x, y, z = map(float, f[1:])
    if x > 80:
        continue
    d = ring.distance(Point(x, y))
    worst = max(worst, d)
    if z < -1e-9:
        levels.add(round(z, 3))
    if abs(x - 25) < 12 and y < 0:
        raised.add(round(z, 3))
print(sorted(levels))
print('worst', worst)
print('tab', sorted(raised))
)",
                                           {}, moves);
        REQUIRE(r.exitCode == 0);
        MESSAGE(r.out);
        CHECK(r.out.find("-10.0") != std::string::npos);
        for (const char* level : {"-3.0", "-6.0", "-9.0"})
            CHECK(r.out.find(level) != std::string::npos);
        const auto w = r.out.find("worst ");
        REQUIRE(w != std::string::npos);
        CHECK(std::stod(r.out.substr(w + 6)) < 0.02);
        // Over the tab at the bottom the cutter stays at the tab's top (3 mm above -10).
        CHECK(r.out.find("tab") != std::string::npos);
        // The search starts at the tab line because -7.0 can also appear in the list of levels.
        // The height follows from the bottom of -10 and the default tab height of 3.
        CHECK(r.out.substr(r.out.find("tab")).find("-7.0") != std::string::npos);
    }
}

TEST_CASE("edits while calculations run, outputs from another thread")
{
    TestDocument doc;
    addPath(doc, "r", rectangle(40, 20), {tabAt(20, 0)});
    addPath(doc, "l", line(60, 0, 90, 10));
    const double stepdowns[] = {2.0, 3.0, 4.0};

    // The output each stepdown gives, from separate toolpaths calculated here.
    std::set<std::string> expected;
    for (double s : stepdowns) {
        auto ref = makeContour(&doc);
        ref->setElementIds({"r", "l"});
        ref->setStepdown(s);
        REQUIRE(ref->calculate(ToolpathTile(), metricContext(), false));
        expected.insert(outputText(*ref));
    }
    // The three texts must differ, otherwise a result made with the wrong stepdown could not be
    // told from the right one.
    REQUIRE(expected.size() == 3);

    vx::ThreadPool pool(2);
    auto t = makeContour(&doc);
    t->setElementIds({"r", "l"});
    std::atomic<bool> done{false};
    std::mutex seenMutex;
    std::vector<std::string> seen;
    // Writes output over and over while the main thread edits and recalculates. An empty text is
    // fine as long as no result exists; any other text must later match one of the three expected
    // ones, so a mixture of two results would be noticed.
    std::thread reader([&] {
        while (!done.load()) {
            RecordingOutput out;
            t->output(Point(0, 0, 0), &out, nullptr, false, 5.0);
            if (!out.text.empty()) {
                std::lock_guard<std::mutex> lock(seenMutex);
                seen.push_back(out.text);
            }
        }
    });
    for (int i = 0; i < 500; ++i) {
        t->setStepdown(stepdowns[i % 3]);
        managerPass(*t, pool, metricContext());
        // Six rounds out of seven edit again without waiting, which often hits a running
        // calculation; the seventh lets it finish. As 3 and 7 share no factor, the waits fall on
        // all three stepdowns.
        if (i % 7 == 0)
            waitFor([&] { return !t->isCalculating(); });
        QCoreApplication::processEvents();
    }
    REQUIRE(waitFor([&] { return !t->isCalculating(); }));
    // The last edit may have overtaken a running job, so one more pass makes sure that the final
    // stepdown gets calculated.
    managerPass(*t, pool, metricContext());
    REQUIRE(waitFor([&] { return !t->isCalculating() && t->isValid(); }));
    // The reader may not have been scheduled while the edits ran; the valid result it reads now
    // makes sure it has read at least once.
    const bool read = waitFor([&] {
        std::lock_guard<std::mutex> lock(seenMutex);
        return !seen.empty();
    });
    // The reader loops until this flag is set, so it has to come before join. After the join no
    // other thread touches the list, and it can be read without the mutex.
    done.store(true);
    reader.join();
    CHECK(read);

    CHECK(outputText(*t) == outputText(*t));
    CHECK(expected.count(outputText(*t)) == 1);
    for (const std::string& text : seen)
        CHECK(expected.count(text) == 1);
}

TEST_CASE("a cancelled calculation leaves the contour to be calculated again")
{
    TestDocument doc;
    addPath(doc, "r", rectangle(40, 20));
    // Both workers held, so the job is still queued when it is cancelled.
    vx::ThreadPool pool(2);
    std::atomic<bool> release{false};
    for (int i = 0; i < 2; ++i)
        pool.AddJob([&] {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    auto t = makeContour(&doc);
    t->setElementIds({"r"});
    REQUIRE(t->calculateInThreadPool(ToolpathTile(), metricContext(), pool, false));
    // A queued job already makes the toolpath valid, before any result exists. That is why the
    // waits in these tests ask for isCalculating to be false as well as for isValid.
    CHECK(t->isValid());
    t->cancel();
    release.store(true);
    REQUIRE(waitFor([&] { return !t->isCalculating(); }));
    // Cancelling has to take the early validity back. If the contour stayed valid, the pass below
    // would find nothing to do and the output would remain empty.
    CHECK_FALSE(t->isValid());
    CHECK(outputText(*t).empty());

    managerPass(*t, pool, metricContext());
    REQUIRE(waitFor([&] { return !t->isCalculating() && t->isValid(); }));
    CHECK_FALSE(outputText(*t).empty());
}
