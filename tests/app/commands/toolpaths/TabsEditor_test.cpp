// "Tabs": which click places or removes which tab, the run's undo and redo, Escape, the clear
// button and the one "Edit tabs" entry a run leaves; the saved tabs lie on the outline (Shapely).

#include "app/UndoActions.h"
#include "commands/toolpaths/CmdTabs.h"

#include "../edit/edittests.h"
#include "../support/CommandDriver.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADMouseEvent.h"
#include "dialogs/toolpaths/TabPane.h"
#include "document/CADDoc.h"

#include "cad2d/ElementGeometry.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace cmdtests;
using namespace edittests;

namespace {

// Finds the command object by its registered name and casts it to the concrete type, so tests can
// call its own methods. The lookup also works between runs: marker counts are read from it after
// Ok.
CmdTabs* tabsCommand()
{
    return dynamic_cast<CmdTabs*>(CadCommandEx::findCommand("Tabs", nullptr));
}

// The ring starts at (x0, y0) and lists that corner again at the end, next to the closed flag.
// Edges lie exactly on the given coordinates, so the nearest point to a click can be worked out by
// hand.
std::shared_ptr<DocElementEx> rect(double x0, double y0, double x1, double y1)
{
    return pathElement({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, true);
}

// Changes the element passed in and returns the same one, so a caller may ignore the result. The
// geometry is set directly, without an undo entry; the tests that need one wrap the new geometry
// in an action.
std::shared_ptr<DocElementEx> withTabs(std::shared_ptr<DocElementEx> e, const std::vector<Point2d>& at)
{
    std::vector<Tab> tabs;
    for (const Point2d& p : at) {
        // Only the position is filled in; the other fields keep their defaults.
        Tab t;
        t.pos = p;
        tabs.push_back(t);
    }
    e->setGeometry(e->geometry()->withTabs(tabs));
    return e;
}

std::vector<Point2d> tabPositions(const std::shared_ptr<DocElementEx>& e)
{
    std::vector<Point2d> out;
    for (const Tab& t : e->geometry()->tabs())
        out.push_back(t.pos);
    return out;
}

// u is compared exactly, the position with a tolerance. doctest adds 1 to the magnitude before
// scaling by epsilon, so 1e-9 still leaves room when the expected coordinate is 0.
void checkTab(const Tab& t, Point2d pos, int index)
{
    CHECK(t.u == 0.0);
    CHECK(t.index == index);
    CHECK(t.pos.x == doctest::Approx(pos.x).epsilon(1e-9));
    CHECK(t.pos.y == doctest::Approx(pos.y).epsilon(1e-9));
}

// A missing pane and a missing button both end as a null pointer, and the REQUIRE then stops the
// test case with the button's name in the message.
QPushButton* paneButton(QWidget* pane, const char* name)
{
    auto* b = pane ? pane->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    REQUIRE_MESSAGE(b, name);
    return b;
}

QString tabCount(QWidget* pane)
{
    auto* label = pane ? pane->findChild<QLabel*>(QStringLiteral("numberOfTabs")) : nullptr;
    REQUIRE(label);
    return label->text();
}

} // namespace

// Calls the static decision function alone, without a window. Its result names the element by its
// place in the list passed in, or -1 for none, and carries the new geometry and whether tabs were
// removed.
TEST_CASE("tabs: one click places one tab or removes the tabs of one element, by the radius")
{
    // Radius 2: 20 pixels of 0.1 mm.
    const double r = 2.0;

    SUBCASE("placed at the nearest point of the first element in selection order")
    {
        auto a = rect(0, 0, 10, 10);
        auto b = rect(11, 0, 21, 10);
        // Between the two, b is nearer but a comes first.
        CmdTabs::TabEdit e = CmdTabs::editAt({a, b}, {10.8, 5}, r);
        // The click is 0.8 from a's right edge at x = 10 and 0.2 from b's left edge at x = 11.
        // Both are within 2, so list order decides and not distance.
        REQUIRE(e.element == 0);
        CHECK_FALSE(e.removed);
        REQUIRE(e.geometry->tabs().size() == 1);
        checkTab(e.geometry->tabs()[0], {10, 5}, 0);
        // With the list turned round, index 0 means b, and the same click lands on x = 11.
        e = CmdTabs::editAt({b, a}, {10.8, 5}, r);
        REQUIRE(e.element == 0);
        checkTab(e.geometry->tabs()[0], {11, 5}, 0);
        // The element itself is not touched: the caller pushes the change.
        CHECK(a->geometry()->tabs().empty());
    }
    SUBCASE("a new tab goes after the ones there")
    {
        auto a = withTabs(rect(0, 0, 10, 10), {{0, 3}});
        // The click is 0.5 above the top edge but about 11.7 from the tab at (0, 3), so it adds
        // instead of removing. The new tab's index is 0 as well: the field is not the tab's place
        // in the list.
        const CmdTabs::TabEdit e = CmdTabs::editAt({a}, {9, 10.5}, r);
        REQUIRE(e.geometry->tabs().size() == 2);
        checkTab(e.geometry->tabs()[1], {9, 10}, 0);
    }
    SUBCASE("both sides of the radius")
    {
        auto a = rect(0, 0, 10, 10);
        // The outline's limit is inclusive: a distance of exactly 2 still counts, 2.001 does not.
        CHECK(CmdTabs::editAt({a}, {5, -2.0}, r).element == 0);
        CHECK(CmdTabs::editAt({a}, {5, -2.001}, r).element == -1);
        // A tab exactly r away stays, and the click places another; nearer, it goes.
        withTabs(a, {{5, 0}});
        // The tab's limit is exclusive, unlike the outline's. At distance 2 the tab is not hit,
        // the outline is, and the nearest point is (5, 0) again, so the element ends with two tabs
        // at one position.
        CmdTabs::TabEdit e = CmdTabs::editAt({a}, {5, -2.0}, r);
        CHECK_FALSE(e.removed);
        CHECK(e.geometry->tabs().size() == 2);
        e = CmdTabs::editAt({a}, {5, -1.999}, r);
        CHECK(e.removed);
        CHECK(e.geometry->tabs().empty());
    }
    SUBCASE("two tabs of one element within the radius go in one step, another's stay")
    {
        auto a = withTabs(rect(0, 0, 10, 10), {{5, 0}, {6, 0}, {0, 5}});
        auto b = withTabs(rect(0, -3, 10, -1), {{5.5, -1}});
        // The click is about 0.71 from both (5, 0) and (6, 0), and 0.5 from b's tab. a is first in
        // the list, so its two tabs go although b's is nearer; (0, 5) is about 7.8 away and stays.
        CmdTabs::TabEdit e = CmdTabs::editAt({a, b}, {5.5, -0.5}, r);
        REQUIRE(e.element == 0);
        CHECK(e.removed);
        REQUIRE(e.geometry->tabs().size() == 1);
        CHECK(e.geometry->tabs()[0].pos.x == 0.0);
        // The other order takes b's only.
        e = CmdTabs::editAt({b, a}, {5.5, -0.5}, r);
        REQUIRE(e.element == 0);
        CHECK(e.geometry->tabs().empty());
    }
    SUBCASE("far from everything nothing changes")
    {
        auto a = withTabs(rect(0, 0, 10, 10), {{5, 0}});
        // The nearest corner, (10, 10), is about 57 away. An empty list gives the same -1, so
        // callers need one test for both.
        CHECK(CmdTabs::editAt({a}, {50, 50}, r).element == -1);
        CHECK(CmdTabs::editAt({}, {5, 0}, r).element == -1);
    }
}

TEST_CASE("tabs through the main window: clicks, the pane's count, clear and Ok as one \"Edit tabs\"")
{
    CommandDriver d;
    auto a = rect(0, 0, 10, 10);
    auto b = rect(20, 0, 30, 10);
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a, b});
    const QStringList before = d.undoNames();
    // Holding the starting geometry lets the test compare pointers after undo: the very same
    // object must come back, not an equal copy.
    const ElementGeometryPtr startA = a->geometry();
    const CommandResult result = d.run("Tabs", [&] {
        QWidget* pane = d.dockedForm();
        REQUIRE(qobject_cast<TabPane*>(pane));
        CmdTabs* cmd = tabsCommand();
        REQUIRE(cmd->isActive());
        // One millimetre below the bottom edge, within the 2 mm radius, so the tab snaps up to (5,
        // 0).
        d.click({5, -1});
        REQUIRE(a->geometry()->tabs().size() == 1);
        checkTab(a->geometry()->tabs()[0], {5, 0}, 0);
        // a comes first in the selection but its nearest edge is 21 mm away, so the click passes
        // on to b.
        d.click({31, 5});
        REQUIRE(b->geometry()->tabs().size() == 1);
        checkTab(b->geometry()->tabs()[0], {30, 5}, 0);
        CHECK(cmd->markerCount() == 2);
        CHECK(tabCount(pane) == "2");
        // On a tab: removed.
        d.click({5.5, 0.5});
        CHECK(a->geometry()->tabs().empty());
        CHECK(cmd->markerCount() == 1);
        // Far away: handled, nothing changes.
        const int entries = d.undoNames().size();
        d.click({-20, 30});
        CHECK(d.undoNames().size() == entries);
        // Clear takes b's tab in one entry; a second clear finds nothing and pushes nothing.
        QTest::mouseClick(paneButton(pane, "clearTabsButton"), Qt::LeftButton);
        CHECK(b->geometry()->tabs().empty());
        CHECK(d.undoNames().size() == entries + 1);
        QTest::mouseClick(paneButton(pane, "clearTabsButton"), Qt::LeftButton);
        CHECK(d.undoNames().size() == entries + 1);
        CHECK(tabCount(pane) == "0");
        // This tab is the run's only lasting change: it snaps from x = 0.5 to the left edge at (0,
        // 7), and the checks after Ok look for it.
        d.click({0.5, 7});
        QTest::mouseClick(paneButton(pane, "okButton"), Qt::LeftButton);
    });
    CHECK(result.status == CommandResult::Ok);
    CHECK(result.message.empty());
    CHECK(d.current() == nullptr);
    CHECK(d.dockedForm() == nullptr);
    // The markers belong to the run and go with it, even though a still has a tab.
    CHECK(tabsCommand()->markerCount() == 0);
    // One entry for the run; no tab size entry, as the size group is hidden.
    QStringList expected = before;
    expected << "Edit tabs";
    CHECK(d.undoNames() == expected);
    REQUIRE(a->geometry()->tabs().size() == 1);
    checkTab(a->geometry()->tabs()[0], {0, 7}, 0);
    d.doc()->undo();
    // One undo takes back every click of the run together, so a returns straight to its geometry
    // from before the first click.
    CHECK(a->geometry().get() == startA.get());
    CHECK(b->geometry()->tabs().empty());
    // Redone here because the saved form below is read from a's geometry and needs the tab in it.
    d.doc()->redo();
    CHECK(a->geometry()->tabs().size() == 1);

    // The saved form: "tabs" of {"u", "index", "pos"}, pos on the outline.
    const QJsonObject json = a->geometry()->toJson();
    const QJsonArray tabs = json.value("tabs").toArray();
    REQUIRE(tabs.size() == 1);
    const QJsonObject tab = tabs[0].toObject();
    // The default of -1 tells a missing key from a stored 0; the index is read the same way.
    CHECK(tab.value("u").toDouble(-1) == 0.0);
    CHECK(tab.value("index").toInt(-1) == 0);
    const QJsonArray pos = tab.value("pos").toArray();
    REQUIRE(pos.size() == 2);
    // The outline goes to the script on standard input, one point per line, and the tab's position
    // as two arguments. Those are printed with 17 digits so that the double survives the trip
    // through text.
    std::vector<CPolyline2d> outlines;
    a->geometry()->addToCAMGeometry(outlines);
    REQUIRE(outlines.size() == 1);
    std::string ring;
    for (const Point2d& p : outlines[0].GetPoints())
        ring += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    const auto py = tsupport::RunPython(R"(
import sys
from shapely.geometry import Polygon, Point
x, y = float(sys.argv[1]), float(sys.argv[2])
ring = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
d = Polygon(ring).exterior.distance(Point(x, y))
print(d)
sys.exit(0 if d < 1e-6 else 1)
)",
                                        {QString::number(pos[0].toDouble(), 'g', 17).toStdString(),
                                         QString::number(pos[1].toDouble(), 'g', 17).toStdString()},
                                        ring);
    // The script exits with 0 when the position is less than 1e-6 from the ring; its output, with
    // the distance, is shown on failure.
    CHECK_MESSAGE(py.exitCode == 0, (py.out + py.err));
}

TEST_CASE("tabs: the pixel size sets the radius, from the view or from the event")
{
    CommandDriver d;
    auto a = rect(0, 0, 10, 10);
    d.doc()->addElements({a});
    d.doc()->setSelectedElements({a});
    d.run("Tabs", [&] {
        CmdTabs* cmd = tabsCommand();
        // A view of 0.1 mm pixels: 2 mm.
        d.click({5, -2.2});
        CHECK(a->geometry()->tabs().empty());
        d.click({5, -1.8});
        CHECK(a->geometry()->tabs().size() == 1);
        // An event without a view, of 0.05 mm pixels: 1 mm.
        CADMouseEvent e;
        e.pixelSize = 0.05;
        e.type = CADMouseEvent::Release;
        e.x = -1.05;
        e.y = 5;
        // At 0.05 mm per pixel the radius is 20 × 0.05 = 1 mm, so 1.05 mm from the left edge
        // misses. The click still counts as handled, so the return value does not tell whether a
        // tab was placed.
        CHECK(cmd->handleClick(e));
        CHECK(a->geometry()->tabs().size() == 1);
        e.x = -0.95;
        // Now 0.95 mm from the edge. The tab at (5, 0) is almost 8 mm away, so this click adds a
        // second one.
        CHECK(cmd->handleClick(e));
        CHECK(a->geometry()->tabs().size() == 2);
        QTest::mouseClick(paneButton(d.dockedForm(), "okButton"), Qt::LeftButton);
    });
}

TEST_CASE("tabs: undo inside the run stops where it started, redo brings the tab back")
{
    CommandDriver d;
    auto a = rect(0, 0, 10, 10);
    d.doc()->addElements({a});
    d.doc()->setSelectedElements({a});
    // An entry from before the run, which undo inside it must not reach.
    d.doc()->pushUndo(createReplaceGeometryAction(a, withTabs(rect(0, 0, 10, 10), {{0, 5}})->geometry()));
    const QStringList before = d.undoNames();
    // Taken after the push, so it already has the tab at (0, 5); that is why three markers show
    // after two clicks.
    const ElementGeometryPtr start = a->geometry();
    d.run("Tabs", [&] {
        CmdTabs* cmd = tabsCommand();
        d.click({5, -1});
        d.click({10.5, 5});
        CHECK(cmd->markerCount() == 3);
        d.window().undo();
        CHECK(d.current() == cmd);
        CHECK(tabPositions(a).size() == 2);
        CHECK(cmd->markerCount() == 2);
        // Only one click is left to take back, so the second and third calls here find nothing of
        // the run and must leave the earlier entry alone.
        d.window().undo();
        d.window().undo();
        d.window().undo();
        CHECK(a->geometry().get() == start.get());
        CHECK(cmd->markerCount() == 1);
        // While the run is open the history is one entry longer than before, even with both clicks
        // undone.
        CHECK(d.undoNames().size() == before.size() + 1);
        d.window().undoActions().redo();
        CHECK(tabPositions(a).size() == 2);
        d.window().undoActions().redo();
        CHECK(tabPositions(a).size() == 3);
        // Nothing left to redo: nothing happens.
        d.window().undoActions().redo();
        CHECK(tabPositions(a).size() == 3);
        // Leaves one of the two clicked tabs for Ok to keep: two positions with the one from
        // before the run.
        d.window().undo();
        QTest::mouseClick(paneButton(d.dockedForm(), "okButton"), Qt::LeftButton);
    });
    QStringList expected = before;
    expected << "Edit tabs";
    CHECK(d.undoNames() == expected);
    CHECK(tabPositions(a).size() == 2);
    // The tab undone inside the run can still be redone after it.
    CHECK(d.redoNames() == QStringList{"Change Geometry"});
    d.doc()->redo();
    CHECK(tabPositions(a).size() == 3);
}

TEST_CASE("tabs: Escape after three tabs gives back the start and a history true to the document")
{
    CommandDriver d;
    auto a = withTabs(rect(0, 0, 10, 10), {{0, 5}});
    auto b = rect(20, 0, 30, 10);
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a, b});
    // Makes b 12 mm high with an entry from before the run, so the click at (25, 13) is 1 mm off
    // its top edge. The height later shows whether that entry still works.
    d.doc()->pushUndo(createReplaceGeometryAction(b, rect(20, 0, 30, 12)->geometry()));
    const QStringList before = d.undoNames();
    const ElementGeometryPtr startA = a->geometry();
    const ElementGeometryPtr startB = b->geometry();
    d.run("Tabs", [&] {
        d.click({5, -1});
        d.click({31, 5});
        d.click({25, 13});
        CHECK(tabPositions(b).size() == 2);
        // One undone, so the redo list is not empty either.
        d.window().undo();
        d.key(Qt::Key_Escape);
    });
    CHECK(d.current() == nullptr);
    CHECK(d.dockedForm() == nullptr);
    CHECK(a->geometry().get() == startA.get());
    CHECK(b->geometry().get() == startB.get());
    CHECK(d.undoNames() == before);
    // The undone tab must not be offered again: it was made on a geometry that Escape has given
    // up.
    CHECK(d.redoNames().isEmpty());
    // The next undo is the one from before the run.
    d.doc()->undo();
    CHECK(b->geometry()->boundingRect().height() == doctest::Approx(10));
    d.doc()->redo();
    CHECK(b->geometry().get() == startB.get());
}

TEST_CASE("tabs: nothing selected ends at once without a pane or an entry")
{
    CommandDriver d;
    d.doc()->addElements({rect(0, 0, 10, 10)});
    const QStringList before = d.undoNames();
    bool paneSeen = false;
    // The flag is only set here and checked after the run.
    const CommandResult result = d.run("Tabs", [&] { paneSeen = d.dockedForm() != nullptr; });
    CHECK(result.status == CommandResult::Ok);
    CHECK(result.message.empty());
    CHECK_FALSE(paneSeen);
    CHECK(d.undoNames() == before);
    // Ok without a change leaves no entry either.
    d.doc()->setSelectedElements(d.doc()->elements());
    d.run("Tabs", [&] { QTest::mouseClick(paneButton(d.dockedForm(), "okButton"), Qt::LeftButton); });
    CHECK(d.undoNames() == before);
}
