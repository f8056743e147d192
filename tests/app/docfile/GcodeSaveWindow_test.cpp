// Saving G-code from the Toolpaths tab of the main window while the post script writes a long
// program: the "Writing G-code..." box shows on the window while its event loop goes on serving
// timers, and Cancel in it leaves no file and says so; left alone, it writes the whole program.

#include "../commands/toolpaths/toolpathwindow.h"
#include "writerfixture.h"

#include "messagecapture.h"
#include "panes/ToolpathPane.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRadioButton>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

using writers::ScriptedToolpath;

namespace {

// Six toolpaths of 4000 cuts each; the first one holds its worker in `during` until released.
std::vector<std::shared_ptr<ScriptedToolpath>> addLongProgram(tpcmdtests::ToolpathWindow& f)
{
    std::vector<std::shared_ptr<ScriptedToolpath>> added;
    for (int t = 0; t < 6; ++t) {
        auto toolpath = std::make_shared<ScriptedToolpath>(f.doc, QStringLiteral("Pass %1").arg(t + 1), 1,
                                                           QStringLiteral("End mill"));
        for (int i = 0; i < 4000; ++i)
            toolpath->points.push_back(Point(i % 2 ? 90.0 : 10.0, 10.0 + i * 0.02, -1.0 - t));
        f.manager().attachToolpath(toolpath, f.manager().lastGroup());
        added.push_back(toolpath);
    }
    return added;
}

QProgressDialog* writingBox(QWidget* window)
{
    return window->findChild<QProgressDialog*>(QStringLiteral("writingGcodeDialog"));
}

// Presses the tab's "Save Toolpaths", answers "Save Location" with "G-code file" and the file
// chooser with name in dir; while the save runs, seen gets the writing box every millisecond that
// it shows.
void saveFromTab(tpcmdtests::ToolpathWindow& f, QPushButton* save, const std::string& file,
                 const std::function<void(QProgressDialog*)>& seen)
{
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QProgressDialog* box = writingBox(f.window.get());
        if (box && box->isVisible())
            seen(box);
    });
    probe.start();
    f.boxes.fileAnswer = QString::fromStdString(file);
    cmdtests::answerModal([](QWidget* modal) {
        auto* choice = modal->findChild<QRadioButton*>("gcodeFile");
        auto* buttons = modal->findChild<QDialogButtonBox*>("buttonBox");
        if (modal->objectName() != "SaveGcodeDialog" || !choice || !buttons)
            return false;
        choice->setChecked(true);
        buttons->button(QDialogButtonBox::Ok)->click();
        return true;
    });
    save->click();
}

// What the GUI thread saw of the box while the save ran.
struct BoxWatch
{
    int ticks = 0;
    int ticksAtShow = -1;
    bool windowModal = false;
    bool cancelled = false;
};

} // namespace

TEST_CASE("window: a long G-code save shows its box while the window is served; Cancel leaves no file")
{
    tpcmdtests::ToolpathWindow f;
    QuarvelApp* app = f.docs.folder.app();
    app->setLastPostProcessor(":/r/resources/posts/basic-gcode.post");
    app->setLastPostProcessorMetric(true);
    auto* pane = f.window->leftPane()->findChild<ToolpathPane*>();
    REQUIRE(pane);
    const auto toolpaths = addLongProgram(f);
    auto* save = pane->findChild<QPushButton*>("saveGcode");
    REQUIRE(save);
    REQUIRE(save->isEnabled());
    tsupport::TempDir dir;

    // The event loop's own timer, which must keep firing while the program is written.
    BoxWatch watch;
    QTimer served;
    served.setInterval(100);
    QObject::connect(&served, &QTimer::timeout, [&watch] { ++watch.ticks; });
    served.start();

    SUBCASE("Cancel while the first toolpath is written")
    {
        std::atomic<bool> cancelPressed{false};
        std::atomic<bool> heldUntilCancel{false};
        toolpaths[0]->during = [&] {
            heldUntilCancel = tsupport::WaitUntil([&] { return cancelPressed.load(); });
        };
        CapturedMessages messages;
        saveFromTab(f, save, dir.file("long"), [&](QProgressDialog* box) {
            if (cancelPressed)
                return;
            if (watch.ticksAtShow < 0) {
                watch.ticksAtShow = watch.ticks;
                watch.windowModal = box->windowModality() == Qt::WindowModal;
            }
            if (watch.ticks < watch.ticksAtShow + 3)
                return;
            if (auto* cancel = box->findChild<QPushButton*>())
                cancel->click();
            cancelPressed = true;
        });

        CHECK(heldUntilCancel);
        CHECK(cancelPressed);
        CHECK(watch.windowModal);
        CHECK(watch.ticks >= watch.ticksAtShow + 3);
        CHECK(writingBox(f.window.get()) == nullptr);
        REQUIRE(messages.messages.size() == 1);
        CHECK(messages.messages[0].title == "Save GCode");
        CHECK(messages.messages[0].text == "G-code writing was cancelled.  No G-code was saved.");
        // No program, and nothing half-written beside it.
        CHECK_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("long.nc"))));
        CHECK(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    SUBCASE("the same save left alone writes the whole program")
    {
        std::atomic<bool> boxSeen{false};
        toolpaths[0]->during = [&] { tsupport::WaitUntil([&] { return boxSeen.load(); }); };
        CapturedMessages messages;
        saveFromTab(f, save, dir.file("long"), [&](QProgressDialog*) { boxSeen = true; });
        CHECK(boxSeen);
        CHECK(messages.messages.isEmpty());
        // Every cut moves in Y, and the program is closed.
        const QStringList lines =
            QString::fromStdString(tsupport::ReadBytes(dir.file("long.nc"))).split('\n', Qt::SkipEmptyParts);
        CHECK(lines.filter("Y").size() >= 6 * 4000);
        REQUIRE_FALSE(lines.isEmpty());
        CHECK(lines.last() == "M02");
    }
}
