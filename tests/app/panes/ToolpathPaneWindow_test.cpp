// The Toolpaths tab of the real main window: its contour button makes a contour over the selected
// square, and "Save Toolpaths" with "G-code file", answered by timers, writes a program that rs274
// interprets. The tab's outlines show only while the tab does.

#include "../commands/toolpaths/toolpathwindow.h"

#include "canvas/TempItem.h"
#include "panes/ToolpathPane.h"

#include "testsupport.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

using namespace tpcmdtests;

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Answers the next "Save Location" dialog with "G-code file" once it is open (polled every 5 ms).
void answerSaveLocationLater(bool& answered)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &answered] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != "SaveGcodeDialog")
            return;
        timer->stop();
        timer->deleteLater();
        auto* choice = modal->findChild<QRadioButton*>("gcodeFile");
        auto* box = modal->findChild<QDialogButtonBox*>("buttonBox");
        if (!choice || !box)
            return;
        choice->setChecked(true);
        answered = true;
        box->button(QDialogButtonBox::Ok)->click();
    });
    timer->start();
}

} // namespace

TEST_CASE("toolpaths tab in the main window: a contour from its button, saved as a G-code file")
{
    ToolpathWindow f;
    QuarvelApp* app = f.docs.folder.app();
    app->setLastPostProcessor(":/r/resources/posts/basic-gcode.post");
    app->setLastPostProcessorMetric(true);
    auto* pane = f.window->leftPane()->findChild<ToolpathPane*>();
    REQUIRE(pane);
    CHECK(pane->document() == f.doc);
    auto* tabs = f.window->leftPane()->findChild<QTabWidget*>();
    REQUIRE(tabs);
    CHECK(tabs->tabText(2) == "Toolpaths");

    // The button queues the command; the window's timer runs it.
    f.selectSquare(50.0);
    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* docked) { clickPane(docked, "okButton"); });
    pane->findChild<QPushButton*>("contour")->click();
    REQUIRE(waitUntil([&] { return f.manager().toolpathCount() == 1 && !f.window->isCommandRunning(); }));
    REQUIRE(waitUntil(
        [&] { return !f.manager().updateCalculatingState() && f.manager().toolpathAt(0)->isValid(); }));
    CHECK(f.manager().toolpathAt(0)->typeKey() == "contour");
    CHECK(pane->findChild<QPushButton*>("saveGcode")->isEnabled());

    tsupport::TempDir dir;
    f.boxes.fileAnswer = QString::fromStdString(dir.file("contour"));
    bool answered = false;
    answerSaveLocationLater(answered);
    pane->findChild<QPushButton*>("saveGcode")->click();
    CHECK(answered);
    const std::string written = dir.file("contour.nc");
    REQUIRE(QFileInfo::exists(QString::fromStdString(written)));
    CHECK(app->lastOutputFolder() == QString::fromStdString(written));
    CHECK(f.boxes.shown == QStringList{"file? Save GCode GCode files (*.nc *txt *tap)"});

    tsupport::TempDir rs;
    tsupport::WriteBytes(rs.file("tools.tbl"), "T1 P1 D6.35 ;\n");
    const auto result = tsupport::RunRs274({"-t", rs.file("tools.tbl"), "-g", written});
    CHECK_MESSAGE(result.exitCode == 0, (result.out + result.err));
    CHECK(result.out.find("STRAIGHT_FEED") != std::string::npos);

    // Tiling on: the outlines show on the Toolpaths tab only.
    TileSettings tiles = f.doc->tileSettings();
    tiles.enabled = true;
    f.doc->setTileSettings(tiles);
    REQUIRE(static_cast<bool>(pane->innerTileOutline()));
    CHECK_FALSE(pane->innerTileOutline()->isVisible());
    tabs->setCurrentIndex(2);
    CHECK(pane->innerTileOutline()->isVisible());
    tabs->setCurrentIndex(0);
    CHECK_FALSE(pane->outerTileOutline()->isVisible());
}
