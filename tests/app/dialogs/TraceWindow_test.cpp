// The image tracing dialog in use: run by the command name "Trace" in the main window on the
// drawn fixture and undone with Ctrl+Z, and photographed on a real X display with the traced
// outlines over the picture. With QUARVEL_SCREENSHOT_DIR set the picture is kept there as
// "trace-dialog.png".

#include "dialogs/trace/ImageWidget.h"
#include "dialogs/trace/TraceDialog.h"

#include "../commands/testcommands.h"
#include "dialogsfixture.h"
#include "picturepath.h"
#include "tracefixture.h"
#include "xshot.h"

#include "app/QuarvelWindow.h"
#include "document/CADDoc.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace dialogtests;
using tracetests::child;

namespace {

const QString kFixture = QStringLiteral(QUARVEL_TEST_DATA_DIR "/trace_shapes.png");

} // namespace

TEST_CASE("trace in the main window: \"Trace\" on the fixture, Trace Image and Ok, adds two closed paths; "
          "Ctrl+Z takes them away")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    CADDoc* doc = window.document();
    REQUIRE(doc);

    int traced = -1;
    ModalAnswers answers([&](QDialog* d) {
        auto* dialog = qobject_cast<TraceDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->show();
        CHECK_FALSE(child<QPushButton>(*dialog, "okButton")->isEnabled());
        child<QPushButton>(*dialog, "updateButton")->click();
        traced = dialog->imageWidget()->paths().size();
        child<QPushButton>(*dialog, "okButton")->click();
        return dialog->result();
    });

    window.show();
    const int before = doc->elements().size();
    const CommandResult r = window.runCommand("Trace", {kFixture});
    CHECK(r.status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Image Tracing"});
    CHECK(traced == 2);
    const auto elements = doc->elements();
    REQUIRE(elements.size() == before + 2);
    for (int i = before; i < elements.size(); ++i) {
        const std::vector<path> paths = elements[i]->geometry()->paths();
        REQUIRE(paths.size() == 1);
        CHECK(paths[0].isClosed());
        CHECK(paths[0].nodeCount() > 3);
    }
    // Ctrl+Z in the window takes the whole trace back.
    QApplication::setActiveWindow(&window);
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    window.view()->setFocus();
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    CHECK(doc->elements().size() == before);
    doc->redo();
    REQUIRE(doc->elements().size() == before + 2);

    // Cancelled, the document stays as it was.
    ModalAnswers cancel([](QDialog* d) {
        child<QPushButton>(*d, "cancelButton")->click();
        return d->result();
    });
    CHECK(window.runCommand("Trace", {kFixture}).status == CommandResult::Ok);
    CHECK(doc->elements().size() == before + 2);
}

TEST_CASE("trace dialog under Xvfb: after a trace the rectangle's edges show red")
{
    const char* childFlag = "QUARVEL_TRACE_DIALOG_XVFB_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        TraceSettings settings;
        TraceDialog dialog(nullptr, tracetests::fixtureImage(), &settings);
        dialog.show();
        REQUIRE(QTest::qWaitForWindowExposed(&dialog, 120000));
        tracetests::traceNow(dialog);
        REQUIRE(dialog.paths.size() == 2);
        ImageWidget* preview = dialog.imageWidget();
        preview->resetZoom();
        dialog.repaint();
        QCoreApplication::processEvents();

        tsupport::TempDir dir;
        const xshot::Shot drawn =
            xshot::takeDrawn(dialog, tsupport::PicturePath(dir.path(), "trace-dialog.png"));
        REQUIRE_MESSAGE(drawn.ready, drawn.report);
        const QImage& shot = drawn.image;

        // Picture pixels at zoom 1 (y down, as on screen) to screenshot pixels; any red within 2.
        auto redNear = [&](int x, int y) {
            const QPoint at = preview->mapTo(&dialog, QPoint(x, y));
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const QColor c = shot.pixelColor(at.x() + dx, at.y() + dy);
                    if (c.red() > 180 && c.green() < 100 && c.blue() < 100)
                        return true;
                }
            return false;
        };
        // The rectangle spans x 20..70 and y 30..60 from the top.
        CHECK(redNear(20, 45));
        CHECK(redNear(70, 45));
        CHECK(redNear(45, 30));
        CHECK(redNear(45, 60));
        CHECK_FALSE(redNear(45, 45));   // the black inside
        CHECK_FALSE(redNear(100, 100)); // white background, away from both shapes
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("import").isEmpty(), "ImageMagick is not installed");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "trace dialog under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
