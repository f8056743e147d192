// "Simulate" on a real X display with Mesa's OpenGL: the pocket plays to its end in the main
// window, the 3D view shows the cut stock (ImageMagick finds more than a few colours in its part of
// the screen), the volume row is the pocket's, and Escape on the canvas and Done both give the
// drawing and the left pane back. With QUARVEL_SCREENSHOT_DIR set (the test script sets it) the
// screenshot is kept there as "simulate-pocket.png".

#include "app/PaneDock.h"
#include "simulatewindow.h"

#include "dialogs/toolpaths/ToolpathVolumeDialog.h"
#include "simulation/SimulationWidget.h"
#include "widgets/DialogRunner.h"

#include "canvas/CADView.h"

#include "picturepath.h"
#include "scopedhook.h"
#include "testsupport.h"

#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

using namespace simcmdtests;

namespace {

QString identify(const QString& format, const QString& image)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, image});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

void checkRestored(PocketWindow& f)
{
    CHECK_FALSE(f.window->simulationVisible());
    CHECK(f.window->viewStack()->currentIndex() == 0);
    CHECK(f.window->leftStack()->currentIndex() == 0);
    CHECK(f.window->dock().pane() == nullptr);
}

} // namespace

TEST_CASE("Simulate under Xvfb: a pocket played to its end, photographed and measured")
{
    const char* childFlag = "QUARVEL_SIMULATE_XVFB_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        PocketWindow f;
        f.addPocket("{pocket}", true);
        ToolpathVolumeDialog::resetRemembered();
        f.window->resize(1200, 800);
        f.window->show();
        REQUIRE(QTest::qWaitForWindowExposed(f.window.get(), 120000));

        QStringList rows;
        tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&rows](QDialog* d) {
            if (auto* volumes = qobject_cast<ToolpathVolumeDialog*>(d)) {
                auto* table = volumes->findChild<QTableWidget*>("table");
                for (int i = 0; table && i < table->rowCount(); ++i)
                    rows << table->item(i, 0)->text() + "=" + table->item(i, 1)->text();
            }
            return static_cast<int>(QDialog::Accepted);
        });

        tsupport::TempDir dir;
        const QString png = tsupport::PicturePath(dir.path(), "simulate-pocket.png");
        sim::SimulationWidget* view = f.window->simulationWidget();
        REQUIRE(view);
        QRect viewArea;
        int colours = 0;
        const auto crop = [&] {
            return QStringLiteral("%1[%2x%3+%4+%5]")
                .arg(png)
                .arg(viewArea.width())
                .arg(viewArea.height())
                .arg(viewArea.x())
                .arg(viewArea.y());
        };
        Script script(f.window.get(),
                      {
                          [&](SimulateForm* form) {
                              auto* volumes = form->findChild<QPushButton*>("volumes");
                              if (!volumes || volumes->isHidden())
                                  return false;
                              CHECK(buttons(form) == kPaused);
                              return true;
                          },
                          [&](SimulateForm*) { return view->preparedCount() > 0; },
                          // The screen is read again until the view has drawn the stock (it repaints every
                          // 30 ms), however long a busy machine takes to get there.
                          [&](SimulateForm* form) {
                              viewArea = QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
                              CHECK(QProcess::execute("import", {"-window", "root", png}) == 0);
                              colours = identify("%k", crop()).toInt();
                              if (colours <= 16)
                                  return false; // the script's own limit ends a view that never draws
                              CHECK(f.window->simulationVisible());
                              CHECK_FALSE(view->glFailed());
                              press(form, "volumes");
                              f.window->view()->setFocus();
                              QTest::keyClick(f.window->view(), Qt::Key_Escape);
                              return true;
                          },
                      });
        const CommandResult r = f.window->runCommand("Simulate");
        CHECK(script.finished());
        CHECK(r.status == CommandResult::Ok);
        checkRestored(f);

        // The 3D view's part of the screen holds the shaded stock, not one flat colour.
        REQUIRE(viewArea.width() > 100);
        CAPTURE(colours);
        CHECK(colours > 16);

        REQUIRE(rows.size() == 1);
        const QStringList cells = rows.front().split('=');
        CHECK(cells.front() == "Square pocket");
        CHECK(cells.back().toDouble() * 1000.0 == doctest::Approx(pocketVolume()).epsilon(0.02));

        // Done leaves the same way.
        Script done(f.window.get(), {[&](SimulateForm* form) {
                        press(form, "done_");
                        return true;
                    }});
        CHECK(f.window->runCommand("Simulate").status == CommandResult::Ok);
        CHECK(done.finished());
        checkRestored(f);
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("import").isEmpty(), "ImageMagick is not installed");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "Simulate under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
