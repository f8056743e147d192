// The curve form docked in the main window by a probe command run as a polyline: two points given
// by code show their span, and "Done" gives the pane up, ends the run and leaves the document as
// it was.

#include "app/PaneDock.h"
#include "forms/draw/CreateCurveForm.h"

#include "../commands/testcommands.h"
#include "formsfixture.h"
#include "formwidgets.h"
#include "qtstrings.h"

#include "app/QuarvelWindow.h"
#include "canvas/CADMouseEvent.h"
#include "commands/base/CadCommandEx.h"

#include <doctest/doctest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// Draws nothing: places points on clicks and shows the span to the pointer, as the polyline
// command drives its form.
class PolylineProbe : public CadCommandEx
{
public:
    PolylineProbe() : CadCommandEx(UndoBlocked) {}

    std::vector<std::string> commandNames() const override { return {"PolylineFormProbe"}; }
    // Ending from outside takes the same way as "Done": the pane is released, the form goes away
    // and the wait in doRunCommand returns. Outside a run m_window is null and nothing happens.
    void forceEnd() override
    {
        if (m_window)
            m_window->releasePane(this);
    }
    // Returns true only for events it used. Without a form, for a move before the first point, or
    // for any other event type it returns false. Points are taken from the snapped position.
    bool handleMouseEvent(CADMouseEvent& event) override
    {
        if (!m_form)
            return false;
        const QPointF at(event.snapX, event.snapY);
        if (event.type == CADMouseEvent::LeftPress) {
            m_points.push_back(at);
            // The step is the number of points placed so far, so the first press moves the form to
            // step 1.
            m_form->setStep(int(m_points.size()));
            return true;
        }
        if (event.type == CADMouseEvent::Move && !m_points.empty()) {
            // The span runs from the latest point, not the first, to the pointer.
            m_form->showSpan(m_points.back().x(), m_points.back().y(), at.x(), at.y());
            return true;
        }
        return false;
    }

    CreateCurveForm* form() const { return m_form; }

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override
    {
        // Docking needs the main window type, so a run in another kind of CommandWindow stops the
        // test here.
        m_window = dynamic_cast<QuarvelWindow*>(window);
        REQUIRE(m_window != nullptr);
        m_points.clear();
        m_form = new CreateCurveForm(m_window, doc->displayMM());
        QObject::connect(m_form, &QObject::destroyed, this, [this] { m_form = nullptr; });
        // The name the command was started by selects the mode: the probe's own name shows the
        // span under a polyline title, and any other name hides the span.
        if (context.name == "PolylineFormProbe")
            m_form->setTitle("Create Polyline");
        else
            m_form->hideSpan();
        m_form->setStep(0);
        QObject::connect(m_form, &CreateCurveForm::doneClicked, this,
                         [this] { m_window->releasePane(this); });
        doc->clearSelection();
        if (!m_window->dockPane(m_form, this))
            return CommandResult::error("not docked");
        // The run blocks here until the form is deleted, so runCommand returns only after the pane
        // has been released.
        waitForDestroyed(m_form);
        // Cleared only after the wait, since the "Done" handler and forceEnd use the pointer
        // during it.
        m_window = nullptr;
        return CommandResult::success();
    }

private:
    QuarvelWindow* m_window = nullptr;
    QPointer<CreateCurveForm> m_form;
    std::vector<QPointF> m_points;
};

// Raw and snapped positions are set equal, so the expected span follows directly from the given
// numbers.
CADMouseEvent mouseAt(int type, double x, double y)
{
    CADMouseEvent e;
    e.type = type;
    e.x = e.snapX = x;
    e.y = e.snapY = y;
    e.leftButton = type == CADMouseEvent::LeftPress;
    return e;
}

} // namespace

TEST_CASE("a polyline run docks the curve form; two points show their span and Done ends the run")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    cmdtests::ReopenAfter reopen;
    // The probe has to exist before the run, because window and test both look the command up by
    // name.
    PolylineProbe probe;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    const int elementsBefore = f.doc->elements().size();

    QPointer<CreateCurveForm> seen;
    QStringList spanTexts;
    bool spanHiddenAtStart = false;
    // runCommand does not return until the form is gone, so the form is driven by a timer that
    // fires during the run. It keeps polling until the form is visible and docked.
    QTimer driving;
    driving.setInterval(5);
    QObject::connect(&driving, &QTimer::timeout, [&] {
        CreateCurveForm* form = window.findChild<CreateCurveForm*>();
        if (!form || !form->isVisible() || window.dock().pane() != form)
            return;
        // Stopped first, so that events handled during the steps below cannot start them a second
        // time.
        driving.stop();
        seen = form;
        CHECK(formtests::child<QLabel>(form, "title")->text() == "Create Polyline");
        CHECK(formtests::child<QLabel>(form, "length")->text() == "--");
        spanHiddenAtStart = !formtests::child<QGroupBox>(form, "spanBox")->isVisible();
        // The points go where the canvas would hand them, to the command found by name.
        CadCommandEx* command = CadCommandEx::findCommand("PolylineFormProbe", nullptr);
        REQUIRE(command != nullptr);
        CADMouseEvent first = mouseAt(CADMouseEvent::LeftPress, 10.0, 20.0);
        // From (10, 20) to (40, 60) the distances are 30 and 40, the length 50 and the angle
        // atan2(40, 30) = 53.130 degrees.
        CADMouseEvent pointer = mouseAt(CADMouseEvent::Move, 40.0, 60.0);
        command->handleMouseEvent(first);
        command->handleMouseEvent(pointer);
        // The texts are copied before "Done", as the labels are deleted with the form.
        for (const char* name : {"length", "angle", "distx", "disty"})
            spanTexts << formtests::child<QLabel>(form, name)->text();
        CHECK(formtests::child<QLabel>(form, "clickTwoLabel")->isEnabled());
        QTest::mouseClick(formtests::child<QPushButton>(form, "done"), Qt::LeftButton);
    });
    driving.start();
    window.show();
    const CommandResult r = window.runCommand("PolylineFormProbe");
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message.empty());
    CHECK_FALSE(spanHiddenAtStart);
    CHECK(spanTexts == QStringList({"50.000", "53.130", "30.000", "40.000"}));
    // Released and deleted (the run waited for it), and nothing added to the design.
    CHECK(seen.isNull());
    CHECK(window.dock().pane() == nullptr);
    CHECK(window.dock().owner() == nullptr);
    CHECK_FALSE(probe.isRunning());
    CHECK(f.doc->elements().size() == elementsBefore);
}
