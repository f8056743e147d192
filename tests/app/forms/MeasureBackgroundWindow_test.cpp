// The measure and background forms docked in the main window by commands run by name: two points
// fed by code to the Measure command's read-out read their distance and Done leaves the design as
// it was; a scale typed into the background form reaches the document's background at once.

#include "app/PaneDock.h"
#include "forms/BackgroundForm.h"
#include "forms/measure/MeasureForm.h"

#include "../commands/testcommands.h"
#include "formsfixture.h"
#include "formwidgets.h"
#include "qtstrings.h"

#include "app/QuarvelWindow.h"

#include <doctest/doctest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Calls |step| with the form once it is docked and shown, then stops.
template <class Form> void whenDocked(QTimer& timer, QuarvelWindow& window, std::function<void(Form*)> step)
{
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&timer, &window, step] {
        Form* form = window.findChild<Form*>();
        if (!form || !form->isVisible() || window.dock().pane() != form)
            return;
        timer.stop();
        step(form);
    });
    timer.start();
}

} // namespace

TEST_CASE("Measure docks its read-out; two points read 50.000 and Done leaves the design unchanged")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    const int elementsBefore = f.doc->elements().size();

    // The product's own command docks the read-out.
    QPointer<MeasureForm> seen;
    QString distance, blank;
    QTimer driving;
    whenDocked<MeasureForm>(driving, window, [&](MeasureForm* form) {
        seen = form;
        blank = formtests::child<QLabel>(form, "distance")->text();
        form->setPoint1(0.0, 0.0);
        form->setPoint2(QPointF(30.0, 40.0));
        distance = formtests::child<QLabel>(form, "distance")->text();
        QTest::mouseClick(formtests::child<QPushButton>(form, "pushButton"), Qt::LeftButton);
    });
    window.show();
    const CommandResult r = window.runCommand("Measure");
    CHECK(r.status == CommandResult::Ok);
    CHECK(blank == "--");
    CHECK(distance == "50.000");
    CHECK(seen.isNull());
    CHECK(window.dock().pane() == nullptr);
    CHECK(f.doc->elements().size() == elementsBefore);
    CHECK_FALSE(f.doc->canUndo());
}

TEST_CASE("BackgroundSetup docks the background form; a typed scale of 2 becomes the document's")
{
    formtests::DocFixture f;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    REQUIRE(f.doc->backgroundSettings().scale == 1.0);

    double scaleWhileOpen = 0.0;
    QTimer driving;
    whenDocked<BackgroundForm>(driving, window, [&](BackgroundForm* form) {
        auto* scale = formtests::child<QLineEdit>(form, "scale");
        CHECK(scale->text() == "1.000");
        scale->selectAll();
        QTest::keyClicks(scale, "2");
        QTest::keyClick(scale, Qt::Key_Return);
        scaleWhileOpen = f.doc->backgroundSettings().scale;
        QTest::mouseClick(formtests::child<QPushButton>(form, "done"), Qt::LeftButton);
    });
    window.show();
    const CommandResult r = window.runCommand("BackgroundSetup");
    CHECK(r.status == CommandResult::Ok);
    CHECK(scaleWhileOpen == 2.0);
    CHECK(f.doc->backgroundSettings().scale == 2.0);
    CHECK(f.doc->backgroundSettings().opacity == 0.5);
    CHECK(window.dock().pane() == nullptr);
    CHECK(f.doc->undoStack().undoList().last()->name == "Edit Background");
}
