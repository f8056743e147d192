// The image tracing dialog on the GUI thread: the settings it reads and writes, the delayed
// preview, what a change does to Ok, the zoom of the preview and panning by drag.

#include "dialogs/trace/ImageWidget.h"
#include "dialogs/trace/MonochromeImage.h"
#include "dialogs/trace/PanTracker.h"
#include "dialogs/trace/TraceDialog.h"

#include "tracefixture.h"

#include "conditionwait.h"
#include "messagecapture.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>

using tracetests::child;

namespace {

// A horizontal grey ramp, black on the left to white on the right, so thresholds show.
QImage greyRamp()
{
    // Column x holds grey level x, so the ramp has all 256 levels, and two thresholds that part
    // the levels differently give two different monochrome pictures. The eight rows are alike.
    QImage ramp(256, 8, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x, x, x));
    return ramp;
}

// Gives the tests the dialog's own timer, so that they can stop it or ask whether a change has
// queued a refresh, without waiting for it.
QTimer* previewTimer(const TraceDialog& dialog)
{
    return child<QTimer>(dialog, "previewTimer");
}

bool okEnabled(const TraceDialog& dialog)
{
    return child<QPushButton>(dialog, "okButton")->isEnabled();
}

// The button named updateButton is the one that starts a trace. In these tests it is the opposite
// of Ok: on while the settings have no trace yet, off once they have one.
bool traceEnabled(const TraceDialog& dialog)
{
    return child<QPushButton>(dialog, "updateButton")->isEnabled();
}

} // namespace

// Opening the dialog can change the caller's settings: moving the slider to its start position
// writes that position back as position / 99. So 0.5 gives 49.5, truncated to 49, and is stored as
// 49/99, about 0.495.
TEST_CASE("trace dialog: the slider starts at 99 x threshold, truncated, and writes its position back")
{
    struct Row
    {
        double threshold;
        int slider;
        double after; // the threshold once the dialog is open
    };
    // 0.3 gives 29.7 and so 29. 1.0 ends at 98 like 0.999, one short of the slider's maximum of
    // 99. 0.005 gives 0.495, which truncates to the position the slider already has, so the value
    // stays as it was. The last row guards against a threshold that creeps down one step each time
    // the dialog is opened.
    const Row rows[] = {
        {0.5, 49, 49.0 / 99},
        {0.3, 29, 29.0 / 99},
        {1.0, 98, 98.0 / 99},
        {0.999, 98, 98.0 / 99},
        // The slider is at 0 already: no change, no write, and the conversion floors it at 0.01.
        {0.0, 0, 0.0},
        {0.005, 0, 0.005},
        // 49/99 opens at 49 again.
        {49.0 / 99, 49, 49.0 / 99},
    };
    for (const Row& row : rows) {
        CAPTURE(row.threshold);
        TraceSettings settings;
        settings.threshold = row.threshold;
        TraceDialog dialog(nullptr, greyRamp(), &settings);
        CHECK(child<QSlider>(dialog, "thresholdSlider")->value() == row.slider);
        // doctest multiplies epsilon by one plus the larger magnitude, so the row expecting 0.0
        // has a tolerance too.
        CHECK(settings.threshold == doctest::Approx(row.after).epsilon(1e-12));
        // The expected picture is made from the value written back, not from the one passed in:
        // preview and stored threshold must agree from the start.
        CHECK(dialog.imageWidget()->image() == monochromeImage(greyRamp(), false, row.after));
        CHECK_FALSE(okEnabled(dialog));
        CHECK(traceEnabled(dialog));
    }
}

TEST_CASE("trace dialog: the widgets open with the settings and the window is the one described")
{
    TraceSettings settings;
    // The values set here differ from the defaults checked at the end of the test, so a widget
    // that ignored the settings would show.
    settings.invert = true;
    settings.fitting.enabled = false;
    settings.fitting.cornerAngle = 87.25;
    TraceDialog dialog(nullptr, greyRamp(), &settings);
    CHECK(dialog.windowTitle() == "Image Tracing");
    CHECK(dialog.size() == QSize(850, 600));
    CHECK(child<QCheckBox>(dialog, "invertCheckBox")->isChecked());
    CHECK_FALSE(child<QCheckBox>(dialog, "convertToCurves")->isChecked());
    // The angle is shown with one decimal, so 87.25 reads 87.3 in the field.
    CHECK(child<QLineEdit>(dialog, "thresholdAngle")->text() == "87.3");
    CHECK(child<QSlider>(dialog, "thresholdSlider")->maximum() == 99);
    // The threshold was left at its default, which opens at slider position 49; the preview is
    // therefore made with 49/99 and with the invert flag set above.
    CHECK(dialog.imageWidget()->image() == monochromeImage(greyRamp(), true, 49.0 / 99));
    CHECK(child<QScrollArea>(dialog, "scrollArea")->widget() == dialog.imageWidget());
    // The initial settings are the tracer's defaults the dialog passes on unchanged.
    const TraceSettings fresh;
    // Checked on a new object, because the dialog writes into the one it was given.
    CHECK(fresh.minSize == 3);
    CHECK(fresh.simplify.tolerance == 1.0);
    CHECK(fresh.simplify.smoothing == 0.5);
    CHECK(fresh.simplify.smoothingPasses == 1);
    CHECK(fresh.fitting.enabled);
    CHECK(fresh.fitting.cornerAngle == 110.0);
    CHECK(fresh.fitting.spacing == 15.0);
    CHECK(fresh.fitting.tolerance == 1.0);
}

TEST_CASE("trace dialog: a change shows in the preview only when the 500 ms timer fires")
{
    TraceSettings settings;
    TraceDialog dialog(nullptr, greyRamp(), &settings);
    QTimer* timer = previewTimer(dialog);
    CHECK(timer->isSingleShot());
    CHECK(timer->interval() == 500);
    // A copy of the picture to compare with; the dialog replacing its preview later does not alter
    // it.
    const QImage before = dialog.imageWidget()->image();

    // setValue runs the connected slots before it returns, so the threshold is already stored at
    // the next line while the picture still waits for the timer.
    child<QSlider>(dialog, "thresholdSlider")->setValue(20);
    CHECK(settings.threshold == doctest::Approx(20.0 / 99));
    CHECK(timer->isActive());
    CHECK(dialog.imageWidget()->image() == before);

    QSignalSpy fired(timer, &QTimer::timeout);
    // The wait returns as soon as the timer fires; 60 s is only the ceiling for a slow machine.
    REQUIRE(fired.wait(60000));
    CHECK(dialog.imageWidget()->image() == monochromeImage(greyRamp(), false, 20.0 / 99));
    // Without this the check above could pass on a change that makes no difference to the ramp.
    // Going from 49/99 to 20/99 passes many of its grey levels.
    CHECK(dialog.imageWidget()->image() != before);
}

TEST_CASE(
    "trace dialog: every change enables Trace Image and disables Ok; only the curves box starts no preview")
{
    // One way to change a setting: a label for failure messages, the user's action, and whether
    // that action must queue a preview refresh. The curves box must not, since the monochrome
    // picture does not depend on it.
    struct Change
    {
        const char* what;
        std::function<void(TraceDialog&)> make;
        bool restartsPreview;
    };
    const Change changes[] = {
        {"invert", [](TraceDialog& d) { child<QCheckBox>(d, "invertCheckBox")->click(); }, true},
        {"threshold", [](TraceDialog& d) { child<QSlider>(d, "thresholdSlider")->setValue(70); }, true},
        {"angle", [](TraceDialog& d) { QTest::keyClicks(child<QLineEdit>(d, "thresholdAngle"), "5"); }, true},
        {"curves", [](TraceDialog& d) { child<QCheckBox>(d, "convertToCurves")->click(); }, false},
    };
    for (const Change& change : changes) {
        CAPTURE(change.what);
        TraceSettings settings;
        // Each change gets its own dialog and settings, so no change starts from the state another
        // one left.
        TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
        // A finished trace is the only state in which the change has something to undo: Ok on and
        // Trace Image off.
        tracetests::traceNow(dialog);
        REQUIRE(okEnabled(dialog));
        REQUIRE_FALSE(traceEnabled(dialog));
        // With the timer stopped first, an active timer after the change can only have been
        // started by that change.
        previewTimer(dialog)->stop();

        change.make(dialog);
        CHECK_FALSE(okEnabled(dialog));
        CHECK(traceEnabled(dialog));
        CHECK(previewTimer(dialog)->isActive() == change.restartsPreview);
    }
}

TEST_CASE("trace dialog: invert is written at once; curves and angle when the preview or a trace reads them")
{
    TraceSettings settings;
    TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
    child<QCheckBox>(dialog, "invertCheckBox")->click();
    CHECK(settings.invert);

    child<QCheckBox>(dialog, "convertToCurves")->click();
    auto* angle = child<QLineEdit>(dialog, "thresholdAngle");
    angle->selectAll();
    QTest::keyClicks(angle, "35.5");
    // Neither edit has reached the settings yet; both still hold the defaults.
    CHECK(settings.fitting.enabled);
    CHECK(settings.fitting.cornerAngle == 110.0);
    // Called directly, this does what the timer would do later: it reads the curves box and the
    // angle into the settings.
    dialog.updateImage();
    CHECK_FALSE(settings.fitting.enabled);
    CHECK(settings.fitting.cornerAngle == 35.5);

    // A text that does not evaluate is refused with the forms' message, and nothing is traced with
    // it; no range check.
    angle->selectAll();
    // The field takes an expression, so letters are read as the name of a variable, hence the
    // wording of the message.
    QTest::keyClicks(angle, "abc");
    {
        const CapturedMessages captured;
        tracetests::traceNow(dialog);
        // Stops the test here if there is no message, because the next line indexes the list.
        REQUIRE(captured.messages.size() == 1);
        CHECK(captured.messages[0].text == "Error in 'Threshold Angle', Variable not found");
    }
    // The refused text changes neither the stored angle, still 35.5 from the last good reading,
    // nor the field, where the user can correct it.
    CHECK(settings.fitting.cornerAngle == 35.5);
    CHECK(angle->text() == "abc");
    angle->selectAll();
    QTest::keyClicks(angle, "400");
    dialog.updateImage();
    CHECK(settings.fitting.cornerAngle == 400.0);
}

TEST_CASE("trace dialog: without curve fitting the outlines are straight lines; with it the disc is curved")
{
    for (const bool curves : {false, true}) {
        CAPTURE(curves);
        TraceSettings settings;
        // Set before the dialog is built, so that the curves box opens with it and the trace reads
        // the same value back.
        settings.fitting.enabled = curves;
        TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
        tracetests::traceNow(dialog);
        REQUIRE(dialog.paths.size() == 2);
        int cubics = 0;
        // Each comparison adds 0 or 1, so this counts the cubic nodes of both outlines. One is
        // enough with fitting on; with it off there must be none.
        for (const path& p : dialog.paths)
            for (const pathNode& n : p.data())
                cubics += n.type == pathNode::CUBICTO;
        CHECK((cubics > 0) == curves);
    }
}

TEST_CASE("trace dialog: Ok only after a trace accepts; Cancel rejects; both hide the dialog")
{
    TraceSettings settings;
    {
        TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
        dialog.show();
        CHECK_FALSE(okEnabled(dialog));
        tracetests::traceNow(dialog);
        CHECK(dialog.imageWidget()->paths().size() == 2);
        // click() does nothing on a disabled button, so this also depends on the trace having
        // enabled Ok.
        child<QPushButton>(dialog, "okButton")->click();
        CHECK(dialog.result() == QDialog::Accepted);
        CHECK(dialog.isHidden());
        // The outlines outlive the accepted dialog's closing, for the caller to fetch them from
        // it.
        CHECK(dialog.paths.size() == 2);
    }
    {
        TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
        dialog.show();
        tracetests::traceNow(dialog);
        child<QPushButton>(dialog, "cancelButton")->click();
        // Rejected is also the result a dialog starts with, so it is the hidden check below that
        // shows Cancel took effect.
        CHECK(dialog.result() == QDialog::Rejected);
        CHECK(dialog.isHidden());
    }
}

TEST_CASE("trace dialog: a trace right after a change or the opening keeps its outlines on the preview")
{
    TraceSettings settings;
    TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
    QTimer* timer = previewTimer(dialog);
    // Opening the dialog (the slider set from the settings) and a change both queue a refresh.
    CHECK(timer->isActive());
    // 60 differs from the opening position 49, so the slider really moves and its slot runs.
    child<QSlider>(dialog, "thresholdSlider")->setValue(60);
    REQUIRE(timer->isActive());
    tracetests::traceNow(dialog);
    // The refresh that was due would have cleared the traced outlines; the trace replaced it.
    CHECK_FALSE(timer->isActive());
    // The trace itself brings the preview up to the new threshold before it lays the outlines over
    // it, so the picture matches 60/99 although the timer never fired.
    CHECK(dialog.imageWidget()->paths().size() == 2);
    CHECK(dialog.imageWidget()->image() == monochromeImage(tracetests::fixtureImage(), false, 60.0 / 99));
    CHECK(okEnabled(dialog));
}

TEST_CASE("trace dialog: the preview refresh clears the overlay but keeps the last traced paths")
{
    TraceSettings settings;
    TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
    tracetests::traceNow(dialog);
    REQUIRE(dialog.imageWidget()->paths().size() == 2);
    child<QCheckBox>(dialog, "invertCheckBox")->click();
    // Stands in for the timer firing after the change to the invert box.
    dialog.updateImage();
    CHECK(dialog.imageWidget()->paths().isEmpty());
    // The overlay and the result are kept apart: the old outlines no longer match the preview, so
    // they leave the screen, but the list stays until another trace. Ok being disabled keeps them
    // from being accepted.
    CHECK(dialog.paths.size() == 2);
    CHECK_FALSE(okEnabled(dialog));
}

TEST_CASE("image widget: zoom steps of 1.2, a floor for zooming out, and fitting into the parent")
{
    ImageWidget lone;
    CHECK(lone.zoom() == 1.0);
    // With no picture the size hint is 200 x 200 times the zoom, so one step in gives 240.
    CHECK(lone.sizeHint() == QSize(200, 200));
    lone.zoomToFit(); // no parent, no picture: nothing to fit
    CHECK(lone.zoom() == 1.0);
    lone.zoomIn();
    CHECK(lone.zoom() == doctest::Approx(1.2));
    CHECK(lone.sizeHint() == QSize(240, 240));
    CHECK(lone.minimumSizeHint() == lone.sizeHint());

    lone.resetZoom();
    int steps = 0;
    double last = 0;
    // The loop ends when a step out leaves the zoom as it was. Starting last at 0 lets the first
    // turn run, and the cap of 100 ends the loop even if the zoom never settled.
    while (lone.zoom() != last && steps < 100) {
        last = lone.zoom();
        lone.zoomOut();
        ++steps;
    }
    // It stops on the first value at or below 0.01: 1.2^-26 = 0.0087, 1.2^-25 = 0.0105.
    CHECK(lone.zoom() == doctest::Approx(std::pow(1.2, -26)));
    // 26 steps that shrink, and a 27th that changes nothing and ends the loop.
    CHECK(steps == 27);
    // From 1.2^-26, 80 steps in lead to 1.2^54, roughly 19000.
    for (int i = 0; i < 80; ++i)
        lone.zoomIn();
    CHECK(lone.zoom() > 1000.0); // no upper limit

    QWidget parent;
    parent.resize(400, 90);
    // The parent owns the widget and deletes it at the end of the test.
    auto* shown = new ImageWidget(&parent);
    shown->zoomToFit(); // a parent but no picture
    CHECK(shown->zoom() == 1.0);
    shown->setImage(tracetests::fixtureImage());
    // Once there is a picture, its own size, 200 x 120, replaces the default as the base of the
    // hint.
    CHECK(shown->sizeHint() == QSize(200, 120));
    shown->zoomToFit();
    CHECK(shown->zoom() == doctest::Approx(0.75)); // the smaller of 400/200 and 90/120
    CHECK(shown->sizeHint() == QSize(150, 90));
    shown->resetZoom();
    CHECK(shown->zoom() == 1.0);
}

TEST_CASE(
    "trace dialog: the preview is fitted to the scroll area when shown, and the zoom buttons act on press")
{
    TraceSettings settings;
    TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
    dialog.show();
    // The fit happens on showing, so the checks wait until the window is really on screen.
    REQUIRE(QTest::qWaitForWindowExposed(&dialog, tsupport::kConditionWaitMs));
    ImageWidget* preview = dialog.imageWidget();
    const QWidget* viewport = child<QScrollArea>(dialog, "scrollArea")->viewport();
    const double fit = std::min(viewport->width() / 200.0, viewport->height() / 120.0);
    // Fitted to the viewport as it was at show time; the layout settles a few pixels later.
    CHECK(preview->zoom() == doctest::Approx(fit).epsilon(0.05));

    // Only a press is sent, with no release: the zoom must react to the press alone, where a slot
    // on clicked would not run.
    QTest::mousePress(child<QPushButton>(dialog, "zoom100"), Qt::LeftButton);
    CHECK(preview->zoom() == 1.0);
    QTest::mousePress(child<QPushButton>(dialog, "zoomIn"), Qt::LeftButton);
    CHECK(preview->zoom() == doctest::Approx(1.2));
    QTest::mousePress(child<QPushButton>(dialog, "zoomOut"), Qt::LeftButton);
    CHECK(preview->zoom() == doctest::Approx(1.0));
    QTest::mousePress(child<QPushButton>(dialog, "zoomFit"), Qt::LeftButton);
    // Now fitted to the settled viewport that fit was computed from, so the default tolerance is
    // enough.
    CHECK(preview->zoom() == doctest::Approx(fit));
}

TEST_CASE("pan tracker: dragging with any button scrolls the area by the travel; a plain move does not")
{
    QScrollArea area;
    area.resize(120, 120);
    auto* big = new QWidget;
    // Far larger than the area, so the scroll bars have room on both sides of 500 and no drag
    // below runs into an end.
    big->setMinimumSize(2000, 2000);
    area.setWidget(big);
    area.show();
    PanTracker tracker(&area);
    area.installEventFilter(&tracker);
    QScrollBar* h = area.horizontalScrollBar();
    QScrollBar* v = area.verticalScrollBar();
    // Set after show(), when the layout has given the bars their range; a scroll bar clamps its
    // value to that range.
    h->setValue(500);
    v->setValue(500);

    // Hands the event straight to the filter, whose return value tells whether it kept the event
    // from the area. The cast reaches eventFilter through QObject, where it is public; the call is
    // virtual, so the tracker's override runs.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, button, held, Qt::NoModifier);
        return static_cast<QObject&>(tracker).eventFilter(&area, &event);
    };
    // The start is rounded to (50, 61), the point the two sums below count from.
    CHECK(send(QEvent::MouseButtonPress, QPointF(50.4, 60.6), Qt::RightButton, Qt::RightButton));
    CHECK(tracker.dragging());
    CHECK(area.cursor().shape() == Qt::OpenHandCursor);
    CHECK(send(QEvent::MouseMove, QPointF(30, 20), Qt::NoButton, Qt::RightButton));
    CHECK(h->value() == 520); // 500 + (50 - 30)
    CHECK(v->value() == 541); // 500 + (61 - 20): the position is rounded
    CHECK(send(QEvent::MouseButtonRelease, QPointF(30, 20), Qt::RightButton, Qt::NoButton));
    CHECK_FALSE(tracker.dragging());
    CHECK(area.cursor().shape() == Qt::ArrowCursor);

    // With no button held the move is still consumed, but the bars stay where the drag left them.
    CHECK(send(QEvent::MouseMove, QPointF(0, 0), Qt::NoButton, Qt::NoButton));
    CHECK(h->value() == 520);
    CHECK(v->value() == 541);
    // The next drag starts from where the pointer last was.
    CHECK(send(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton));
    // From the press at (10, 10): 520 + (10 - 20) = 510 and 541 + (10 - 5) = 546. The content
    // follows the pointer, so moving right lowers the horizontal value.
    CHECK(send(QEvent::MouseMove, QPointF(20, 5), Qt::NoButton, Qt::LeftButton));
    CHECK(h->value() == 510);
    CHECK(v->value() == 546);
    send(QEvent::MouseButtonRelease, QPointF(20, 5), Qt::LeftButton, Qt::NoButton);

    // A double click is passed on and starts no drag.
    CHECK_FALSE(send(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton));
    QMouseEvent elsewhere(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
    // The tracker only acts on events of the area it was made for; a press on the area's content
    // is left alone.
    CHECK_FALSE(static_cast<QObject&>(tracker).eventFilter(big, &elsewhere));
    CHECK_FALSE(tracker.dragging());
}
