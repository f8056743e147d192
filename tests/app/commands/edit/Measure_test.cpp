// "Measure": two clicks read out in the document's units with a red line between them, the pointer
// as the second point until it is clicked, a third click that starts again, and the ends of a run.
#include "commands/edit/CmdMeasure.h"

#include "../support/CommandDriver.h"
#include "edittests.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/items/TempItem.h"
#include "commands/base/CadCommandEx.h"
#include "document/CADDoc.h"
#include "forms/measure/MeasureForm.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace cmdtests;
using namespace edittests;

namespace {

// Drives the measuring command through its docked form and checks the label texts, the red line
// and the stage counter after each pointer action. One helper looks the command up by name on each
// call, so a case can ask for its state during a run and after it; the other reads a label of the
// form. The lambda given to run works while the command waits for input, so it has to end the run
// itself with Escape, Return or the button.
CmdMeasure* measure()
{
    return dynamic_cast<CmdMeasure*>(CadCommandEx::findCommand("Measure", nullptr));
}

// A null form and a missing label both stop the case here with the label's name in the message,
// before text() could be called on null.
QString shown(QWidget* form, const char* name)
{
    auto* label = form ? form->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    REQUIRE_MESSAGE(label, name);
    return label->text();
}

} // namespace

TEST_CASE("measure: (0, 0) then (30, 40) in millimetres and in inches; a third click starts again")
{
    // The driver is built anew in each pass, so the inch pass starts without the elements, undo
    // entries and unit of the millimetre pass.
    for (bool metric : {true, false}) {
        CAPTURE(metric);
        CommandDriver d;
        // Snapping to the grid would move the points in inches.
        d.setSnap(false, false);
        d.doc()->setDisplayMM(metric);
        // Both points in sight.
        d.view()->centerOn(12, 18);
        // Selected beforehand so that the clearing of the selection can be seen, and placed well
        // away from the points clicked below.
        auto r = pathElement({{50, 50}, {60, 50}});
        d.doc()->addElements({r});
        d.doc()->setSelectedElements({r});
        const int entries = d.undoNames().size();
        const CommandResult result = d.run("Measure", [&] {
            QWidget* form = d.dockedForm();
            REQUIRE(qobject_cast<MeasureForm*>(form));
            // The command needs no selection and clears it.
            CHECK(d.doc()->selectionCount() == 0);
            CHECK(measure()->line() == nullptr);
            d.click({0, 0});
            CHECK(measure()->stage() == 1);
            // The pointer stands in for the second point.
            d.moveTo({-5, 0});
            // The angle runs from the first point to the pointer, in signed degrees with y up:
            // (-5, 0) gives 180, and (4, -3) gives atan2(-3, 4) = -36.870.
            CHECK(shown(form, "angle") == "180.000");
            REQUIRE(measure()->line() != nullptr);
            CHECK(measure()->line()->color() == QColor(255, 0, 0));
            d.moveTo({4, -3});
            CHECK(shown(form, "angle") == "-36.870");
            d.click({30, 40});
            CHECK(measure()->stage() == 0);
            if (metric) {
                CHECK(shown(form, "point") == "0.000, 0.000");
                CHECK(shown(form, "cursor") == "30.000, 40.000");
                CHECK(shown(form, "distance") == "50.000");
                CHECK(shown(form, "distX") == "30.000");
                CHECK(shown(form, "distY") == "40.000");
            } else {
                CHECK(shown(form, "point") == "0.000, 0.000");
                // 30 / 25.4 = 1.1811 and 40 / 25.4 = 1.5748, shown to three decimals; the
                // distance, 50 / 25.4 = 1.9685, is shown to four.
                CHECK(shown(form, "cursor") == "1.181, 1.575");
                CHECK(shown(form, "distance") == "1.9685");
            }
            // atan2(40, 30) does not depend on the unit, so one check serves both passes.
            CHECK(shown(form, "angle") == "53.130");
            // The line stays; moving the pointer now changes nothing.
            TempItem* fixed = measure()->line();
            REQUIRE(fixed != nullptr);
            CHECK(fixed->path().boundingRect().size() == QSizeF(30, 40));
            d.moveTo({-5, 5});
            CHECK(measure()->line() == fixed);
            CHECK(shown(form, "distance") == (metric ? "50.000" : "1.9685"));

            // A drag is a click where the button goes up: the third click starts again.
            d.drag({8, 0}, {10, 0});
            CHECK(measure()->stage() == 1);
            // The old line goes at the restart, and a new one needs a pointer move first; until
            // then both points coincide and the distance reads zero.
            CHECK(measure()->line() == nullptr);
            CHECK(shown(form, "point") == (metric ? "10.000, 0.000" : "0.394, 0.000"));
            CHECK(shown(form, "distance") == (metric ? "0.000" : "0.0000"));
            d.key(Qt::Key_Escape);
        });
        CHECK(result.status == CommandResult::Ok);
        CHECK(d.dockedForm() == nullptr);
        CHECK(measure()->line() == nullptr);
        // Not restored, and nothing recorded.
        CHECK(d.doc()->selectionCount() == 0);
        CHECK(d.undoNames().size() == entries);
    }
}

TEST_CASE("measure: Enter and Done end it; undo is refused while it runs")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto r = pathElement({{0, 0}, {10, 0}});
    d.doc()->addElements({r});
    d.doc()->pushUndo(createReplaceGeometryAction(r, r->geometry()->translated(1, 0)));
    // Without an entry to undo, the refusal below would pass for the wrong reason.
    REQUIRE(d.doc()->canUndo());
    const int entries = d.undoNames().size();
    d.run("Measure", [&] {
        d.window().undo();
        CHECK(d.undoNames().size() == entries);
        // The pushed action had moved the path from x = 0 to 1; an undo that got through would put
        // it back at 0.
        CHECK(r->geometry()->boundingRect().x() == 1.0);
        d.key(Qt::Key_Return);
    });
    CHECK(d.dockedForm() == nullptr);
    d.run("Measure",
          [&] { QTest::mouseClick(d.dockedForm()->findChild<QPushButton*>("pushButton"), Qt::LeftButton); });
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.current() == nullptr);
}

TEST_CASE("main window: Ctrl+M docks the read-out; two clicks on the view measure them")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.setSnap(false, false);
    QuarvelWindow& window = d.window();
    QApplication::setActiveWindow(&window);
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    window.view()->setFocus();
    QString distance;
    // Queued before the key is pressed, because keyClick returns after the command has ended; the
    // timer fires while the command waits.
    QTimer::singleShot(0, &window, [&] {
        REQUIRE(qobject_cast<MeasureForm*>(d.dockedForm()));
        d.click({-3, 0});
        d.click({3, 8});
        // Copied out while the form is still docked. The steps of 6 and 8 mm give 10.
        distance = shown(d.dockedForm(), "distance");
        QTest::mouseClick(d.dockedForm()->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    });
    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
    CHECK(distance == "10.000");
    CHECK(d.dockedForm() == nullptr);
}
