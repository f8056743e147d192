// "Trim" run in the window: arms and middles clicked away, the entries each trim leaves, undo and
// redo inside the run, Cancel and Done, the boxes, and the Design tab's button with Ctrl+Z.
#include "../support/CommandDriver.h"
#include "app/UndoActions.h"
#include "edittests.h"

#include "commands/edit/shaping/CmdTrim.h"
#include "document/CADDoc.h"
#include "forms/edit/TrimForm.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QFont>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTransform>

#include <cmath>

using namespace cmdtests;
using namespace edittests;

namespace {

// Two nodes and no close, so the element holds an open path whose two ends endsAt can compare
// after a trim.
std::shared_ptr<DocElementEx> line(double x1, double y1, double x2, double y2)
{
    return pathElement({{x1, y1}, {x2, y2}});
}

// Every test makes its own driver, places its shapes already selected and then runs the command by
// name. The command works on the selection, so a shape that is added but not selected would take
// no part in the search for crossings.
struct TrimDriver : CommandDriver
{
    TrimDriver()
    {
        doc()->setDisplayMM(true);
        // Clicks land on lines exactly; snapping would move them to the crossings.
        setSnap(false, false);
    }

    void place(const CADDoc::ElementList& elements)
    {
        // Added first, then selected: the selection is made of elements the document already
        // holds.
        doc()->addElements(elements);
        doc()->setSelectedElements(elements);
    }

    // Null when no command is running or when the running one is of another type. That is why
    // tests REQUIRE it before reading split points, and why it doubles as a check that the command
    // is still running.
    CmdTrim* trim() const { return qobject_cast<CmdTrim*>(current()); }
};

// Every element's geometry pointer, in document order.
std::vector<ElementGeometryPtr> snapshot(CADDoc* doc)
{
    // Comparing two snapshots compares pointers, not shapes. They are equal only if the same
    // geometry objects sit in the same document order, which is stricter than equal coordinates.
    std::vector<ElementGeometryPtr> out;
    for (const auto& e : doc->elements())
        out.push_back(e->geometry());
    return out;
}

// The ends may match in either order, so a test does not depend on which way the trimmed path
// runs. Only the first and last points are compared, and an element that is not a path gives
// false.
bool endsAt(const std::shared_ptr<DocElementEx>& e, Point2d a, Point2d b)
{
    const auto p = pathOf(e);
    if (!p)
        return false;
    const Point2d first = p->nodes().firstPoint(), last = p->nodes().lastPoint();
    return (first.Distance(a) < 1e-9 && last.Distance(b) < 1e-9) ||
           (first.Distance(b) < 1e-9 && last.Distance(a) < 1e-9);
}

} // namespace

TEST_CASE("trim: an arm of an X is removed as \"Change Geometry\"; after the last trim the form stays")
{
    TrimDriver d;
    auto a = line(0, 0, 20, 20);
    auto b = line(0, 20, 20, 0);
    d.place({a, b});
    // Placing the shapes may leave entries of its own, so the later mid(before) looks at just what
    // the run added.
    const int before = d.undoNames().size();
    // The callback works while the command is running; the checks after run() see the document
    // once the command has ended.
    const CommandResult r = d.run("Trim", [&] {
        REQUIRE(d.trim());
        CHECK(d.trim()->splitPoints().size() == 1);
        CHECK(qobject_cast<TrimForm*>(d.dockedForm()));
        // On the first diagonal between its start (0, 0) and the crossing at (10, 10), so that
        // lower arm goes and the part up to (20, 20) stays.
        d.click({3, 3});
        CHECK(endsAt(a, {10, 10}, {20, 20}));
        // The cut end rests on the other line: still a split point there.
        CHECK(d.trim()->splitPoints().size() == 1);
        CHECK(d.boxes().isEmpty());
        // An arm of the other line: the two now meet end to end, and nothing is left to cut.
        d.click({3, 17});
        // Both lines now end at (10, 10) and neither continues past it, so no split point remains
        // and the box appears. The form is still docked and Return is needed to end the run.
        CHECK(d.trim()->splitPoints().empty());
        CHECK(d.boxes() ==
              QStringList{
                  "Trim Vectors: There were no more intersections found between the selected vectors."});
        CHECK(d.dockedForm());
        d.key(Qt::Key_Return);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(endsAt(a, {10, 10}, {20, 20}));
    CHECK(endsAt(b, {10, 10}, {20, 0}));
    // One entry for each click. Neither trim adds an element, as each removes an end piece and
    // shortens the line it belongs to.
    CHECK(d.undoNames().mid(before) == QStringList{"Change Geometry", "Change Geometry"});
    CHECK(d.doc()->elements().size() == 2);
    CHECK_FALSE(d.dockedForm());
}

TEST_CASE("trim: the middle of a line crossed twice leaves two elements under \"Trim open vector\"")
{
    TrimDriver d;
    auto a = line(0, 10, 30, 10);
    auto b = line(10, 0, 10, 20);
    auto c = line(20, 0, 20, 20);
    d.place({a, b, c});
    const QString activeLayer = d.doc()->activeLayerId();
    const int before = d.undoNames().size();
    d.run("Trim", [&] {
        // The bar is crossed at x = 10 and x = 20, so x = 15 falls in the middle piece. Removing
        // it leaves two separate remainders, which one open path cannot hold.
        d.click({15, 10});
        CHECK(d.doc()->elements().size() == 4);
        // The new piece joins the selection and takes part in the next search: the cut ends rest
        // on b and c.
        CHECK(d.trim()->splitPoints().size() == 2);
        d.key(Qt::Key_Return);
    });
    REQUIRE(d.doc()->elements().size() == 4);
    // The original element keeps the piece from its start to the first crossing, and the far piece
    // is a new element at the end of the document.
    const auto added = d.doc()->elements().last();
    CHECK(endsAt(a, {0, 10}, {10, 10}));
    CHECK(endsAt(added, {20, 10}, {30, 10}));
    CHECK(d.doc()->isSelected(added));
    CHECK(d.doc()->isSelected(a));
    CHECK(added->layer().uuid == activeLayer);
    // A single entry covers both the shortened line and the added element, so the one undo below
    // must bring back three elements and the full bar.
    CHECK(d.undoNames().mid(before) == QStringList{"Trim open vector"});
    d.doc()->undo();
    CHECK(d.doc()->elements().size() == 3);
    CHECK(endsAt(a, {0, 10}, {30, 10}));
}

TEST_CASE("trim: a circle cut by a line keeps the arc that was not clicked, as an open path")
{
    struct Row
    {
        const char* name;
        QPointF click;
        Point2d kept; // a point on the kept arc
    };
    const Row rows[] = {
        {"the upper arc", {0, 10}, {0, -10}},
        {"the lower arc, through the circle's start", {0, -10}, {0, 10}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        TrimDriver d;
        auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(0, 0, 10));
        // With radius 10, the line y = 5 meets the circle at x = -8.66 and x = 8.66, which gives
        // two split points and so two arcs to choose from.
        auto cutter = line(-20, 5, 20, 5);
        d.place({circle, cutter});
        d.run("Trim", [&] {
            d.click(row.click);
            d.key(Qt::Key_Return);
        });
        // pathOf gives null for a circle, so this also proves that the same element now holds a
        // path in place of its circle geometry.
        const auto arc = pathOf(circle);
        REQUIRE(bool(arc));
        CHECK_FALSE(arc->nodes().isClosed());
        CHECK(arc->distanceTo(row.kept.x, row.kept.y) < 1e-3);
        // The clicked point must be well away from what is left. With the upper arc gone, the
        // nearest remaining points to (0, 10) are the cut ends, 10 units away.
        CHECK(arc->distanceTo(row.click.x(), row.click.y()) > 1.0);
        const Point2d ends[] = {arc->nodes().firstPoint(), arc->nodes().lastPoint()};
        for (const Point2d& e : ends)
            CHECK(std::abs(e.y - 5) < 1e-9);
        CHECK(d.undoNames().last() == "Change Geometry");
    }
}

TEST_CASE("trim: a closed vector crossed once cannot be trimmed; the click goes to the canvas")
{
    TrimDriver d;
    auto box =
        DocElementEx::create(DocElementEx::newId(), RectangleGeometry::create(0, {}, 0, 0, 10, 10, 0, 0));
    // The stem starts inside the box and leaves through its top side, so the two meet just once,
    // at (5, 10). A single cut would open the outline but not split off a piece to remove.
    auto stem = line(5, 5, 5, 20);
    d.place({box, stem});
    // Kept as a pointer, so the later comparisons also catch a geometry replaced by an equal copy.
    const auto kept = box->geometry();
    const int before = d.undoNames().size();
    d.run("Trim", [&] {
        REQUIRE(d.trim());
        CHECK(d.trim()->splitPoints().size() == 1);
        d.click({0, 3});
        // The extra parentheses make doctest see a plain bool instead of two pointers it would
        // have to print.
        CHECK((box->geometry() == kept));
        CHECK(d.trim()->trimCount() == 0);
        d.key(Qt::Key_Return);
    });
    CHECK((box->geometry() == kept));
    // The checkpoint went: nothing is left of the run.
    CHECK(d.undoNames().size() == before);
}

TEST_CASE("trim: no crossing gives the warning and no form; nothing usable ends silently")
{
    TrimDriver d;
    auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(0, 0, 5));
    auto box =
        DocElementEx::create(DocElementEx::newId(), RectangleGeometry::create(0, {}, 20, 0, 30, 10, 0, 0));
    d.place({circle, box});
    const int before = d.undoNames().size();
    // Starts false and is set only from inside the run, so it stays false if no form is docked.
    bool sawForm = false;
    d.run("Trim", [&] { sawForm = d.dockedForm() != nullptr; });
    CHECK_FALSE(sawForm);
    CHECK(d.boxes() ==
          QStringList{"Trim Vectors: There were no intersections found between the selected vectors."});
    CHECK(d.undoNames().size() == before);

    // Boxes collect on the driver across runs. Without this the warning of the first run would
    // still be there and the emptiness check below would fail.
    d.boxes().clear();
    d.doc()->setSelectedElements({});
    CHECK(d.run("Trim").status == CommandResult::Ok);
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("trim: three trims then Cancel restore the document exactly, redo list empty; Done keeps three")
{
    // Both endings follow the same three trims, so the only difference between the passes is the
    // key that ends the run.
    for (bool cancel : {true, false}) {
        CAPTURE(cancel);
        TrimDriver d;
        // A comb: one bar crossed by four teeth; three teeth lose their lower halves.
        auto bar = line(0, 10, 50, 10);
        CADDoc::ElementList all{bar};
        // The bar lies at y = 10 and each tooth runs from y = 0 to 20, so they cross at half
        // height. In the list the bar is index 0 and the tooth at x = 10k is index k.
        for (double x : {10.0, 20.0, 30.0, 40.0})
            all.append(line(x, 0, x, 20));
        d.place(all);
        // An entry that does nothing, laid under the run. It shows whether Cancel removes exactly
        // the run's own entries and leaves older ones within reach of undo.
        d.doc()->pushUndo(CreateUndoRedo(
            "Earlier work", [] {}, [] {}));
        const auto before = snapshot(d.doc());
        const QStringList undoBefore = d.undoNames();
        d.run("Trim", [&] {
            d.click({10, 3});
            d.click({20, 3});
            d.click({30, 3});
            CHECK(d.trim()->trimCount() == 3);
            d.key(cancel ? Qt::Key_Escape : Qt::Key_Return);
        });
        if (cancel) {
            // Pointer equality: Cancel has to put back the original geometry objects, not rebuilt
            // ones.
            CHECK((snapshot(d.doc()) == before));
            CHECK(d.undoNames() == undoBefore);
            CHECK(d.redoNames().isEmpty());
            // A later redo has nothing to bring back, and undo reaches the earlier work.
            d.window().undoActions().redo();
            CHECK((snapshot(d.doc()) == before));
            d.window().undo();
            CHECK(d.redoNames() == QStringList{"Earlier work"});
        } else {
            CHECK(d.undoNames() ==
                  undoBefore + QStringList{"Change Geometry", "Change Geometry", "Change Geometry"});
            CHECK(endsAt(all[1], {10, 10}, {10, 20}));
            // Each undoes on its own, last first.
            d.doc()->undo();
            // The third tooth is whole again after one undo, while the second still lacks its
            // lower half, so the trims were not merged into one step.
            CHECK(endsAt(all[3], {30, 0}, {30, 20}));
            CHECK(endsAt(all[2], {20, 10}, {20, 20}));
        }
    }
}

TEST_CASE("trim: undo and redo while running step through the run's trims, never past its start")
{
    TrimDriver d;
    auto bar = line(0, 10, 30, 10);
    auto t1 = line(10, 0, 10, 20);
    auto t2 = line(20, 0, 20, 20);
    d.place({bar, t1, t2});
    const auto start = snapshot(d.doc());
    const QStringList undoBefore = d.undoNames();
    d.run("Trim", [&] {
        d.click({10, 3});
        const auto afterOne = snapshot(d.doc());
        // Goes through the window's undo, as a user would while the command runs, not directly
        // through the document.
        d.window().undo();
        CHECK((snapshot(d.doc()) == start));
        // The split points follow the document back.
        CHECK(d.trim()->splitPoints().size() == 2);
        // At the run's start undo does nothing more.
        d.window().undo();
        d.window().undo();
        CHECK((snapshot(d.doc()) == start));
        // During the run a checkpoint entry lies above the earlier ones and marks where undo must
        // stop. The two extra undos leave it in place; after Return it is gone and just the trim's
        // entry remains.
        CHECK(d.undoNames() == undoBefore + QStringList{"INTERNAL_CHECKPOINT"});
        // The undone trim is still on the redo list, because the undos that had no effect did not
        // clear it.
        d.window().undoActions().redo();
        CHECK((snapshot(d.doc()) == afterOne));
        CHECK(d.trim());
        d.key(Qt::Key_Return);
    });
    CHECK(d.undoNames() == undoBefore + QStringList{"Change Geometry"});
}

TEST_CASE("trim: text in the selection is ignored, text alone ends the command silently")
{
    TrimDriver d;
    auto a = line(0, 0, 20, 20);
    auto b = line(0, 20, 20, 0);
    auto text =
        DocElementEx::create(DocElementEx::newId(),
                             TextGeometry::create(QTransform::fromTranslate(5, 30), "T", QFont(), 10.0, 1.0));
    d.place({text, a, b});
    d.run("Trim", [&] {
        REQUIRE(d.trim());
        // The one split point is the crossing of the two lines at (10, 10); the text, although
        // first in the selection, adds none.
        CHECK(d.trim()->splitPoints().size() == 1);
        d.key(Qt::Key_Escape);
    });
    d.doc()->setSelectedElements({text});
    bool sawForm = false;
    // Unlike two shapes that do not cross, which give a warning, a selection with nothing to trim
    // ends with Ok and no box.
    CHECK(d.run("Trim", [&] { sawForm = d.dockedForm() != nullptr; }).status == CommandResult::Ok);
    CHECK_FALSE(sawForm);
    CHECK(d.boxes().isEmpty());
}

TEST_CASE(
    "main window: the Design tab's Trim Vectors button, a click on an arm and Return; Ctrl+Z brings it back")
{
    TrimDriver d;
    QuarvelWindow& window = d.window();
    auto a = line(0, 0, 20, 20);
    auto b = line(0, 20, 20, 0);
    d.place({a, b});
    const auto whole = a->geometry();
    // Qt delivers window shortcuts only to the active window, so Ctrl+Z further down depends on
    // this wait.
    QApplication::setActiveWindow(&window);
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    // Several buttons may carry this name, so a visible one is taken; a hidden one could not be
    // clicked by a user.
    QPushButton* button = nullptr;
    for (QPushButton* candidate : window.findChildren<QPushButton*>("trim"))
        if (candidate->isVisible())
            button = candidate;
    REQUIRE(button);
    CHECK(button->toolTip() == "Trim Vectors");

    bool clicked = false;
    // Queued before the click because mouseClick does not return until the command has ended. The
    // callback runs inside the command's event loop, and without its Return key the click would
    // not come back.
    QTimer::singleShot(0, &window, [&] {
        clicked = d.trim() != nullptr;
        // Past the crossing at (10, 10), so this time the upper arm goes and the part from (0, 0)
        // stays.
        d.click({17, 17});
        d.key(Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    CHECK(clicked);
    CHECK_FALSE(d.current());
    CHECK(endsAt(a, {0, 0}, {10, 10}));

    // The key goes to the canvas, so the canvas has the focus first, as it would for a user who
    // has just clicked there.
    window.view()->setFocus();
    QTest::keyClick(window.view(), Qt::Key_Z, Qt::ControlModifier);
    CHECK((a->geometry() == whole));
}
