// The left pane of the real main window on an X display with Mesa's OpenGL. xdotool clicks the
// Toolpaths tab as a user would, ImageMagick takes the screen and tesseract must read the tab's
// "Save Toolpaths" button on it, while the design view reports toolpath display. On the Model tab,
// Show 3D brings up the real 3D view with the relief and the material box, and the view's own
// material choice moves the tab's combo. With QUARVEL_SCREENSHOT_DIR set the pictures are kept there
// as "toolpaths-tab.png" and "model-tab.png".

#include "../app/windowfixture.h"
#include "app/ViewActions.h"
#include "modeltabfixture.h"

#include "canvas/CADView.h"
#include "panes/LeftPane.h"
#include "panes/ModelPane.h"
#include "panes/ToolpathPane.h"
#include "shell/AppFonts.h"
#include "simulation/SimulationWidget.h"

#include "conditionwait.h"
#include "picturepath.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

// Runs an outside program while this one keeps serving its events (xdotool's click has to reach
// our window); its exit code, -1 when it did not finish in time.
int runServing(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!tsupport::WaitUntil([&p] { return p.state() == QProcess::NotRunning; }, 120000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// What tesseract reads in AREA of the screen, enlarged twice for its sake; empty when a tool
// failed, and then FAILED names it.
QString readScreen(const QRect& area, const QString& png, QString& failed)
{
    failed.clear();
    if (const int code = runServing("import", {"-window", "root", png}); code != 0) {
        failed = QStringLiteral("import -window root %1 ended with %2").arg(png).arg(code);
        return QString();
    }
    const QString crop = png + ".crop.png";
    const QString geometry =
        QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    if (const int code = runServing("convert", {png, "-crop", geometry, "+repage", "-resize", "200%", crop});
        code != 0) {
        failed = QStringLiteral("convert ended with %1").arg(code);
        return QString();
    }
    QProcess ocr;
    // One thread: its worker threads spin while waiting, and on a busy machine that takes minutes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OMP_THREAD_LIMIT", "1");
    ocr.setProcessEnvironment(environment);
    ocr.start("tesseract", {crop, "stdout"});
    if (!ocr.waitForFinished(120000) || ocr.exitCode() != 0) {
        failed = QStringLiteral("tesseract did not finish or failed");
        return QString();
    }
    return QString::fromUtf8(ocr.readAllStandardOutput());
}

struct XWindow : windowtests::WindowFixture
{
    XWindow()
    {
        loadBuiltinFonts();
        left = qobject_cast<LeftPane*>(window.leftPane());
        REQUIRE(left);
        window.resize(1200, 800);
        window.move(0, 0);
        window.show();
        REQUIRE(QTest::qWaitForWindowExposed(&window, 120000));
    }
    LeftPane* left = nullptr;
};

void requireTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        REQUIRE_MESSAGE(!QStandardPaths::findExecutable(tool).isEmpty(),
                        (std::string(tool) + " is not installed"));
}

void runChild(const char* childFlag, const char* testCase)
{
    requireTools({"xvfb-run", "xdotool", "import", "convert", "tesseract"});
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, testCase);
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}

} // namespace

TEST_CASE("left pane under Xvfb: xdotool clicks the Toolpaths tab, tesseract reads its save button")
{
    const char* childFlag = "QUARVEL_LEFT_PANE_XVFB_CHILD";
    if (!qEnvironmentVariableIsSet(childFlag)) {
        runChild(childFlag, "left pane under Xvfb: xdotool*");
        return;
    }
    XWindow f;
    QTabWidget* tabs = f.left->tabWidget();
    CHECK(tabs->tabText(0) == "Design");
    CHECK(tabs->tabText(1) == "Model");
    CHECK(tabs->tabText(2) == "Toolpaths");
    REQUIRE(tabs->currentIndex() == LeftPane::DesignTab);

    QTabBar* bar = tabs->tabBar();
    const QPoint target = bar->mapToGlobal(bar->tabRect(LeftPane::ToolpathTab).center());
    REQUIRE(runServing("xdotool", {"mousemove", "--sync", QString::number(target.x()),
                                   QString::number(target.y()), "click", "1"}) == 0);
    REQUIRE(tsupport::WaitUntil([tabs] { return tabs->currentIndex() == LeftPane::ToolpathTab; }));
    CHECK(f.window.view()->displayMode());
    CHECK(f.window.view()->renderToolpath());

    auto* save = f.left->toolpathPane()->findChild<QPushButton*>("saveGcode");
    REQUIRE(save);
    REQUIRE(tsupport::WaitUntil([save] { return save->isVisible(); }));
    const QRect paneArea(f.left->mapToGlobal(QPoint(0, 0)), f.left->size());
    tsupport::TempDir dir;
    const QString png = tsupport::PicturePath(dir.path(), "toolpaths-tab.png");
    // The X server draws what it was sent in its own time: read the screen again until the text is
    // there.
    QString text, failed;
    QElapsedTimer clock;
    clock.start();
    while (!text.contains("Save Toolpaths") && clock.elapsed() < tsupport::kConditionWaitMs) {
        text = readScreen(paneArea, png, failed);
        if (!text.contains("Save Toolpaths"))
            QThread::msleep(200); // a poll of another process's view, not a wait for an outcome
    }
    CAPTURE(failed.toStdString());
    CAPTURE(text.toStdString());
    CHECK_MESSAGE(text.contains("Save Toolpaths"), "waited ", clock.elapsed() / 1000,
                  " s for tesseract to read Save Toolpaths on the screen");
    // The design view is in toolpath display, read back after the picture.
    CHECK(f.window.view()->displayMode());
    CHECK(tabs->currentIndex() == LeftPane::ToolpathTab);
}

TEST_CASE("model tab under Xvfb: Show 3D brings the real 3D view and its material box")
{
    const char* childFlag = "QUARVEL_MODEL_TAB_XVFB_CHILD";
    if (!qEnvironmentVariableIsSet(childFlag)) {
        runChild(childFlag, "model tab under Xvfb*");
        return;
    }
    XWindow f;
    modeltab::addThreeComponents(*f.window.document()->artDoc());
    f.window.document()->artDoc()->rebuildCompositeModel();
    f.left->on_btnModel_clicked();
    ModelPane* pane = f.left->modelPane();
    REQUIRE(pane->isVisible());
    // Kept for a look when asked for (the test script asks).
    if (tsupport::PicturesKept())
        CHECK(ViewActions::grabWindowPixmap(&f.window).save(tsupport::PicturePath({}, "model-tab.png")));
    auto* show3d = pane->findChild<QPushButton*>("show3dButton");
    auto* box = pane->findChild<QGroupBox*>("materialBox_");
    auto* materials = pane->findChild<QComboBox*>("materials_");
    REQUIRE((show3d && box && materials));
    sim::SimulationWidget* view = f.window.simulationWidget();
    CHECK(show3d->text() == "Show 3D");
    CHECK_FALSE(box->isVisible());
    CHECK(materials->count() == view->getMaterials().size());
    CHECK(materials->currentIndex() == view->materialIndex());
    // The view last showed a simulation: Show 3D asks for the model.
    view->showSimulationData();

    QTest::mouseClick(show3d, Qt::LeftButton);
    CHECK(f.window.simulationVisible());
    CHECK_FALSE(view->showsSimulation());
    CHECK(show3d->text() == "Hide 3D");
    CHECK(box->isVisible());
    REQUIRE(QTest::qWaitForWindowExposed(view, 120000));
    CHECK(tsupport::WaitUntil([view] { return view->isValid(); }));
    CHECK_FALSE(view->glFailed());

    // The view's own choice moves the combo; the combo's choice moves the view.
    view->setMaterialIndex(2);
    CHECK(materials->currentIndex() == 2);
    materials->setCurrentIndex(4);
    CHECK(view->materialIndex() == 4);

    QTest::mouseClick(show3d, Qt::LeftButton);
    CHECK_FALSE(f.window.simulationVisible());
    CHECK(show3d->text() == "Show 3D");
    CHECK_FALSE(box->isVisible());
    CHECK(f.boxes.shown.isEmpty());
}
