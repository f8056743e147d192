// "Move": typed positions by anchor, drags with and without an axis lock, one undo entry per
// change with the command left open, the ends of a run, and the keys M, Ctrl+Z and H on the main
// window.
#include "commands/edit/transform/CmdMove.h"
#include "forms/transform/MoveForm.h"
#include "transformtests.h"

#include "conditionwait.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace cmdtests;
using namespace transformtests;

// Runs the move command with its form docked and changes the selection by typed positions, drags
// and undo, comparing the elements' bounds with the frame drawn around them. Unlike a one-shot
// edit, the command stays open after each change, and each change is an undo entry of its own. The
// frame and the form's fields catch up with the document a little later, so the cases wait for the
// frame before they read it or go on. A run ends with the done button or when Escape clears the
// selection.
TEST_CASE("move: anchor sw takes the typed position as one entry; undo keeps the form; cen only shows")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto r = rectangle(2, 3, 12, 8);
    d.doc()->addElements({r});
    d.doc()->setSelectedElements({r});
    const int before = d.undoNames().size();

    const CommandResult result = d.run("Move", [&] {
        auto* form = qobject_cast<MoveForm*>(d.dockedForm());
        REQUIRE(form);
        CHECK(form->anchor == MoveForm::BottomLeft);
        CHECK(shown(form, "xValue") == 2.0);
        CHECK(shown(form, "yValue") == 3.0);
        CHECK(frameRect("Move") == QRectF(2, 3, 10, 5));

        // Setting the text alone moves nothing; the typing in the second field applies both
        // values, which is why the count rises by one and not two.
        field(form, "xValue")->setText("10");
        type(form, "yValue", "20");
        CHECK(boundsOf(r) == QRectF(10, 20, 10, 5));
        CHECK(d.undoNames().size() == before + 1);
        CHECK(d.undoNames().last() == "Change Geometry");
        CHECK(shown(form, "xValue") == 10.0);
        CHECK(shown(form, "yValue") == 20.0);
        CHECK(frameRect("Move") == QRectF(10, 20, 10, 5));

        // The same position again is still a step the user asked for.
        type(form, "yValue", "20");
        CHECK(d.undoNames().size() == before + 2);
        d.window().undo();
        d.window().undo();
        CHECK(boundsOf(r) == QRectF(2, 3, 10, 5));
        // The elements are back as soon as undo returns, but the frame and fields follow later.
        // Waiting here keeps the reads below from seeing the old position.
        REQUIRE(waitFor([&] { return frameRect("Move") == QRectF(2, 3, 10, 5); }));
        CHECK(d.dockedForm() == form);
        CHECK(d.current() == CadCommandEx::findCommand("Move", nullptr));
        CHECK(shown(form, "xValue") == 2.0);

        form->findChild<QRadioButton*>("cen")->click();
        CHECK(form->anchor == MoveForm::Centre);
        // The centre of 2..12 by 3..8 is (7, 5.5). Choosing another anchor changes what the fields
        // show and leaves the elements and the undo list alone.
        CHECK(shown(form, "xValue") == 7.0);
        CHECK(shown(form, "yValue") == 5.5);
        CHECK(boundsOf(r) == QRectF(2, 3, 10, 5));
        CHECK(d.undoNames().size() == before);

        // With the centre as anchor the typed point becomes the centre.
        type(form, "xValue", "0");
        // The width is 10, so a centre at x = 0 puts the left side at -5; the y field still holds
        // 5.5, which keeps the bottom at 3.
        CHECK(boundsOf(r) == QRectF(-5, 3, 10, 5));
        QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
    });
    CHECK(result.status == CommandResult::Ok);
    CHECK(d.dockedForm() == nullptr);
    CHECK(transformCommand("Move")->frame() == nullptr);
}

TEST_CASE("move: each anchor code names its point of the rectangle, y up")
{
    const QRectF r(1, 2, 10, 4);
    const struct
    {
        int anchor;
        QPointF point;
    } cases[] = {{0, {6, 4}}, {1, {1, 6}}, {2, {11, 6}}, {3, {11, 2}}, {4, {1, 2}}};
    // The rectangle covers 1..11 by 2..6. With y up, code 1 is the upper left corner (1, 6) and
    // code 4 the lower left one (1, 2), although QRectF itself calls the smaller y its top.
    for (const auto& c : cases) {
        CAPTURE(c.anchor);
        CHECK(CmdMove::anchorPoint(r, c.anchor) == c.point);
    }
}

TEST_CASE("move: a drag from a side's middle handle keeps the other axis; elsewhere it moves freely; "
          "each drag is one entry")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.setSnap(false, false);
    auto a = rectangle(-20, -10, -10, -4);
    auto b = rectangle(0, 0, 4, 2);
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a, b});
    const int before = d.undoNames().size();

    d.run("Move", [&] {
        // Kept to compare pointers later: undo has to hand back the same geometry objects, not
        // equal copies.
        const ElementGeometryPtr startA = a->geometry(), startB = b->geometry();
        // The frame spans both: -20..4 by -10..2; its right-middle handle is at (4, -4).
        REQUIRE(frameRect("Move") == QRectF(-20, -10, 24, 12));
        // The pointer goes 5 right and 8 up, but this handle lets x through alone: the left side
        // goes from -20 to -15 and the y values stay exactly as they were.
        userDrag(d, {4, -4}, {9, 4});
        CHECK(d.undoNames().size() == before + 1);
        // Drags are recorded under a different name from typed positions, which appear as "Change
        // Geometry".
        CHECK(d.undoNames().last() == "Replace Geometry");
        CHECK(boundsOf(a).y() == -10.0);
        CHECK(boundsOf(b).y() == 0.0);
        CHECK(boundsOf(a).x() == doctest::Approx(-15).epsilon(0.01));
        // One block: the distance between them is kept.
        CHECK(boundsOf(b).x() - boundsOf(a).x() == doctest::Approx(20));
        // The next drag starts from a handle of the moved frame, so its place must be up to date
        // before it is read.
        REQUIRE(waitFor([&] { return frameRect("Move").x() == boundsOf(a).x(); }));
        CHECK(transformCommand("Move")->frame()->isVisible());

        // The top-middle handle: vertical only.
        const QRectF f = frameRect("Move");
        // QRectF's bottom() is the larger y and so the upper edge here. The 7 sideways is dropped,
        // and the 3 down takes the lower side from -10 to -13.
        userDrag(d, {f.center().x(), f.bottom()}, {f.center().x() + 7, f.bottom() - 3});
        CHECK(boundsOf(a).x() == doctest::Approx(-15).epsilon(0.01));
        CHECK(boundsOf(a).y() == doctest::Approx(-13).epsilon(0.01));

        // Far from the selection and its handles: a free move, 30 drag events, one entry.
        const ElementGeometryPtr heldA = a->geometry(), heldB = b->geometry();
        const int entries = d.undoNames().size();
        userDrag(d, {-25, 15}, {-25 + 18, 15 - 24}, 29);
        CHECK(d.undoNames().size() == entries + 1);
        // Both axes follow now: -15 + 18 = 3 and -13 - 24 = -37. Approx allows for mouse positions
        // that fall on whole pixels, about 0.01 times one plus the value.
        CHECK(boundsOf(a).x() == doctest::Approx(-15 + 18).epsilon(0.01));
        CHECK(boundsOf(a).y() == doctest::Approx(-13 - 24).epsilon(0.01));
        d.doc()->undo();
        CHECK(a->geometry().get() == heldA.get());
        CHECK(b->geometry().get() == heldB.get());
        // The first undo took back the free move; these two take back the vertical and the
        // horizontal drag, and the command is still running afterwards.
        d.doc()->undo();
        d.doc()->undo();
        CHECK(a->geometry().get() == startA.get());
        CHECK(b->geometry().get() == startB.get());
        CHECK(d.current() != nullptr);
        d.key(Qt::Key_Escape);
    });
    // Escape cleared the selection, which ended the run.
    CHECK(d.doc()->selectionCount() == 0);
    CHECK(d.dockedForm() == nullptr);
}

TEST_CASE("move: clicks change nothing, Escape ends the run, an empty selection is refused")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto r = rectangle(0, 0, 10, 10);
    auto other = rectangle(20, -5, 25, 0);
    d.doc()->addElements({r, other});

    // With nothing selected the command returns its error at once and docks no form.
    const CommandResult none = d.run("Move");
    CHECK(none.status == CommandResult::Error);
    CHECK(none.message == "No vectors were selected");
    CHECK(d.dockedForm() == nullptr);

    d.doc()->setSelectedElements({r});
    bool openAfterClicks = false;
    d.run("Move", [&] {
        // This point lies inside the other rectangle and the next one on empty ground: the first
        // click does not select, and the second does not clear the selection.
        d.click({22, -2});
        d.click({-20, -20});
        CHECK(d.doc()->selectedElements() == CADDoc::ElementList{r});
        CHECK(boundsOf(r) == QRectF(0, 0, 10, 10));
        openAfterClicks = d.dockedForm() != nullptr;
        d.key(Qt::Key_Escape);
    });
    CHECK(openAfterClicks);
    CHECK(d.doc()->selectionCount() == 0);
    CHECK(transformCommand("Move")->frame() == nullptr);
    // No frame item is left behind in the scene.
    for (QGraphicsItem* item : d.doc()->scene()->items())
        CHECK(dynamic_cast<BoundsItem*>(item) == nullptr);
}

TEST_CASE("main window: M, a drag on the view, Ctrl+Z: the element is back and the form stays; H flips "
          "and the frame follows")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.setSnap(false, false);
    auto r = rectangle(0, 0, 10, 4);
    auto mark = rectangle(30, 0, 34, 2);
    d.doc()->addElements({r, mark});
    d.doc()->setSelectedElements({r, mark});
    QuarvelWindow& window = d.window();
    QApplication::setActiveWindow(&window);
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    window.view()->setFocus();

    bool dockedAfterUndo = false;
    QRectF afterFlip, frameAfterFlip;
    // Queued first, since the key click that starts the command returns after the run is over. The
    // results are kept in variables outside the lambda for the checks at the end.
    QTimer::singleShot(0, &window, [&] {
        REQUIRE(qobject_cast<MoveForm*>(d.dockedForm()));
        const ElementGeometryPtr start = r->geometry();
        userDrag(d, {5, 2}, {5 + 10, 2 + 5});
        CHECK(boundsOf(r).x() == doctest::Approx(10).epsilon(0.003));
        // The frame must have left x = 0 before the undo; otherwise the later wait for its old
        // place could be met by a frame that had not moved yet.
        REQUIRE(waitFor([&] { return frameRect("Move").x() != 0.0; }));
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        CHECK(r->geometry().get() == start.get());
        dockedAfterUndo = qobject_cast<MoveForm*>(d.dockedForm()) != nullptr;
        // The frame follows the undo back.
        CHECK(waitFor([&] { return frameRect("Move") == QRectF(0, 0, 34, 4); }));
        // The selection spans 0..34: flipped about x = 17, the rectangle lands on 24..34.
        QTest::keyClick(&window, Qt::Key_H);
        afterFlip = boundsOf(r);
        // A flip keeps the united bounds; the reload that follows it shows them again.
        waitFor([&] { return frameRect("Move") == QRectF(0, 0, 34, 4); });
        frameAfterFlip = frameRect("Move");
        CHECK(d.current() == CadCommandEx::findCommand("Move", nullptr));
        QTest::mouseClick(d.dockedForm()->findChild<QPushButton*>("done"), Qt::LeftButton);
    });
    QTest::keyClick(&window, Qt::Key_M);
    CHECK(dockedAfterUndo);
    CHECK(afterFlip == QRectF(24, 0, 10, 4));
    // x becomes 34 - x, so 30..34 lands on 0..4; the two rectangles swap ends and their united
    // bounds stay 0..34.
    CHECK(boundsOf(mark) == QRectF(0, 0, 4, 2));
    CHECK(frameAfterFlip == QRectF(0, 0, 34, 4));
    CHECK(d.undoNames().last() == "Change Geometry");
    CHECK(d.dockedForm() == nullptr);
}
