// The design view inside the main window: a drag of the selection becomes one undo entry on the
// window's document, Ctrl+Z in the view goes through the window's undo path, and N asks the
// window for node editing.
#include "../app/windowfixture.h"
#include "app/CommandDispatcher.h"

#include "actions/ElementActions.h"
#include "canvas/CADView.h"

#include "cad2d/ElementGeometry.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// Shows one selected square in the main window's view at two pixels per millimetre, so the tests
// can convert pixel drags to millimetres by halving them.
struct ViewWindow : windowtests::WindowFixture
{
    ViewWindow()
    {
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
        view = window.view();
        doc = window.document();
        square = doctests::square(0, 0);
        doc->addElement(square);
        doctests::runBatch();
        // The square starts out selected, so a drag that begins on its edge moves it without a
        // click to select it first.
        doc->setSelectedElements({square});
        view->setTransform(QTransform::fromScale(2, -2));
        view->centerOn(5, 5);
        view->updatePixelSize(false);
        // Snapping is off so that a drag of 20 pixels moves the square by 10 mm and not to some
        // nearby snap point.
        view->setSnapOptions(SnapOptions{false, false, false});
    }
    QPoint px(QPointF scene) const { return view->mapFromScene(scene); }
    // Sent by hand so that the event reports the left button as held. sendEvent returns after the
    // view has handled it, so the effects can be checked right away.
    void move(QPoint pixel)
    {
        QMouseEvent e(QEvent::MouseMove, pixel, view->viewport()->mapToGlobal(pixel), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    // Asks the element for its geometry on every call, so it follows edits that replace the
    // geometry object.
    QRectF bounds() const { return square->geometry()->boundingRect(); }

    CADView* view = nullptr;
    CADDoc* doc = nullptr;
    std::shared_ptr<DocElementEx> square;
};

} // namespace

TEST_CASE("main window: a 10 mm drag in the view is one Change Geometry entry, undone by Ctrl+Z there")
{
    ViewWindow f;
    // The pixel distances below rest on this: 0.5 mm per pixel turns 20 pixels into 10 mm.
    REQUIRE(f.view->pixelSize() == doctest::Approx(0.5));
    const QRectF before = f.bounds();
    const int entries = f.doc->undoStack().undoList().size();
    const QPoint start = f.px(QPointF(0, 5)); // on the left edge
    QTest::mousePress(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Moves to 4, 8, 12, 16 and 20 pixels; the release repeats the last position and adds no
    // distance.
    for (int step = 4; step <= 20; step += 4)
        f.move(start + QPoint(step, 0));
    QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(20, 0));

    const auto& list = f.doc->undoStack().undoList();
    REQUIRE(list.size() == entries + 1);
    CHECK(list.last()->name == "Change Geometry");
    CHECK(f.bounds() == before.translated(10, 0));

    // The key goes to the view, not to the window, to prove that the view passes it on to the
    // window's undo.
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    CHECK(f.bounds() == before);
    CHECK(f.doc->undoStack().undoList().size() == entries);
    CHECK(f.boxes.shown.isEmpty());
}

TEST_CASE("main window: the middle button pans as the right one does, selecting and moving nothing")
{
    // A drag on the selected square would move it; one from empty space would select by a band.
    const struct
    {
        const char* what;
        QPointF from;
        bool selectedBefore;
    } cases[] = {
        {"on the selected square", {0, 5}, true},
        {"across the square from empty space", {-8, -8}, false},
    };
    // Each pairing of start point and button gets a window of its own, four in all, so no pan or
    // selection carries over.
    for (const auto& c : cases)
        for (const Qt::MouseButton button : {Qt::MiddleButton, Qt::RightButton}) {
            CAPTURE(c.what);
            CAPTURE(int(button));
            ViewWindow f;
            if (!c.selectedBefore)
                f.doc->clearSelection();
            const QRectF before = f.bounds();
            const int entries = f.doc->undoStack().undoList().size();
            const QPoint start = f.px(c.from);
            // Read back from the whole pixel and not taken from c.from, so the rounding in px does
            // not count as a panning error.
            const QPointF grabbed = f.view->mapToScene(start);
            QTest::mousePress(f.view->viewport(), button, Qt::NoModifier, start);
            QPoint at = start;
            for (int step = 1; step <= 10; ++step) {
                // The last of the ten steps is 60 pixels right and 50 up, that is 30 mm and 25 mm.
                // From (-8, -8) this leads to (22, 17), right across the square.
                at = start + QPoint(6 * step, -5 * step);
                // The move helper of ViewWindow reports the left button as held, so the event is
                // built here with the button under test.
                QMouseEvent e(QEvent::MouseMove, at, f.view->viewport()->mapToGlobal(at), Qt::NoButton,
                              button, Qt::NoModifier);
                QCoreApplication::sendEvent(f.view->viewport(), &e);
            }
            QTest::mouseRelease(f.view->viewport(), button, Qt::NoModifier, at);

            CHECK(f.bounds() == before);
            CHECK(f.doc->undoStack().undoList().size() == entries);
            CHECK(f.doc->selectedElements().size() == (c.selectedBefore ? 1 : 0));
            // The view panned: the grabbed point came along under the pointer.
            const QPointF under = f.view->mapToScene(at);
            // One pixel of tolerance, 0.5 mm here, because a view scrolls by whole pixels.
            CHECK(std::abs(under.x() - grabbed.x()) <= f.view->pixelSize());
            CHECK(std::abs(under.y() - grabbed.y()) <= f.view->pixelSize());
        }
}

TEST_CASE("main window: Ctrl+Z in the view while an UndoBlocked command runs changes nothing")
{
    ViewWindow f;
    // Gives Ctrl+Z an entry to take back; without it the blocked undo would change nothing in any
    // case.
    f.doc->pushUndo(DocActions::nudgeSelected(f.doc, QPointF(3, 0)));
    const QRectF nudged = f.bounds();
    const int entries = f.doc->undoStack().undoList().size();
    // No list has -1 entries, so the check below fails if the command's body never runs.
    int entriesDuring = -1;
    QRectF boundsDuring;
    cmdtests::ScriptedCommand command(
        {"ViewUndoProbe"}, CadCommandEx::UndoBlocked,
        [&](cmdtests::ScriptedCommand&, CommandWindow*, CADDoc* doc, const CadCommandContext&) {
            // Pressed from inside the body, while the command is still running. The state is read
            // at once, before the command ends.
            QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
            entriesDuring = doc->undoStack().undoList().size();
            boundsDuring = f.bounds();
            return CommandResult::success();
        });
    f.window.runCommand("ViewUndoProbe");
    CHECK(command.runs == 1);
    CHECK(entriesDuring == entries);
    CHECK(boundsDuring == nudged);
    // Neither asked nor told: the refusal comes before the command's own undo steps.
    CHECK(command.calls.isEmpty());

    // Once it has ended, the same key undoes.
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    CHECK(f.doc->undoStack().undoList().size() == entries - 1);
}

TEST_CASE("main window: N in the view with a path selected runs EditNode")
{
    ViewWindow f;
    // The node editor waits for the user: it is ended as soon as it runs.
    QTimer::singleShot(0, &f.window, [&f] {
        if (CadCommandEx* running = f.window.currentCommand())
            running->forceEnd();
    });
    QTest::keyClick(f.view, Qt::Key_N);
    const QVector<CommandRequest>& log = f.window.commands().log();
    REQUIRE_FALSE(log.isEmpty());
    CHECK(log.last().name == "EditNode");
    CHECK(log.last().parameters.isEmpty());

    f.doc->clearSelection();
    const int before = f.window.commands().log().size();
    // With nothing selected the same key must not even reach the log, so its size stays as it was.
    QTest::keyClick(f.view, Qt::Key_N);
    CHECK(f.window.commands().log().size() == before);
}
