// The window's parts, its title, the kept geometry, the save prompt on close and its end.
#include "app/HelpActions.h"
#include "app/WindowFrame.h"
#include "windowfixture.h"

#include "document/CADDoc.h"
#include "links/WebSocketServer.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

using windowtests::RecordedBoxes;
using windowtests::WindowFixture;

namespace {

// Python's reading of the settings file: one "key=value" line per key asked for.
std::string readSettings(const QString& path)
{
    // Reading the file with another program shows what is really on disk, not what QSettings holds
    // in memory. Keys without a group are in the [General] section. Interpolation is off so that a
    // percent sign in a value is taken as it is. A missing file or key gives "<absent>" instead of
    // an error, and the geometry is reduced to "bytes", since its content differs between systems.
    const tsupport::ProcessResult r = tsupport::RunPython(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.read(sys.argv[1])
g = c['General'] if c.has_section('General') else {}
for key in ('pos', 'size'):
    print(key + '=' + g.get(key, '<absent>'))
geometry = g.get('windowGeometry', '')
print('windowGeometry=' + ('bytes' if geometry.startswith('@ByteArray(') and len(geometry) > 40 else '<absent>'))
)",
                                                          {path.toStdString()});
    // A failed script ends the test with its error text, so it cannot be mistaken for absent keys.
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return r.out;
}

} // namespace

TEST_CASE("window: its parts after construction")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    // windowTitle() returns the raw "[*]"; Qt shows an asterisk in its place only while the window
    // is marked as modified.
    CHECK(window.windowTitle() == "[NewFile][*] - Quarvel, Build 842");
    CHECK_FALSE(window.isWindowModified());
    REQUIRE(window.document());
    CHECK(window.scene() == window.document()->scene());
    CHECK(window.scene()->backgroundBrush() == QBrush(Qt::white));

    auto* splitter = qobject_cast<QSplitter*>(window.centralWidget());
    REQUIRE(splitter);
    CHECK(splitter->orientation() == Qt::Horizontal);
    CHECK(splitter->widget(0) == window.leftStack());
    CHECK(splitter->widget(1) == window.viewStack());
    // Neither side can be dragged down to nothing.
    CHECK_FALSE(splitter->isCollapsible(0));
    CHECK_FALSE(splitter->isCollapsible(1));
    CHECK(window.leftStack()->minimumWidth() == 300);
    CHECK(window.leftStack()->maximumWidth() == 600);
    CHECK(window.leftStack()->currentIndex() == 0);
    CHECK(window.leftStack()->widget(1) == window.dockArea());
    CHECK(window.leftStack()->widget(0) == window.leftPane());
    auto* tabs = window.leftPane()->findChild<QTabWidget*>();
    REQUIRE(tabs);
    CHECK(tabs->count() == 3);
    CHECK(tabs->tabText(0) == "Design");
    CHECK(tabs->tabText(1) == "Model");
    CHECK(tabs->tabText(2) == "Toolpaths");
    CHECK(window.viewStack()->currentIndex() == 0);
    CHECK(window.viewStack()->widget(1) == window.simulationWidget());

    const QFont font = window.statusBar()->font();
    CHECK(font.family() == "Roboto Mono");
    CHECK(font.pixelSize() == 12);
    CHECK(font.styleHint() == QFont::Monospace);
    // A port above 0 means that the server already has one when the constructor returns.
    CHECK(window.webSocketServer()->port() > 0);
    CHECK_FALSE(window.webSocketServer()->executionId().empty());

    // A new settings folder: the built-in place and size where the screen holds them with a frame,
    // else as much of them as it holds (the headless screen is 800 x 600).
    const QRect available = window.screen()->availableGeometry();
    // The order is left, top, right, bottom, so the title allowance counts only at the top.
    const QMargins frame(WindowFrame::kFrameAllowance, WindowFrame::kTitleAllowance,
                         WindowFrame::kFrameAllowance, WindowFrame::kFrameAllowance);
    // The size grows by the frame while the corner stays at (200, 200). On an 800 x 600 screen
    // 1400 x 800 cannot fit, so the other branch runs there.
    if (available.contains(QRect(QPoint(200, 200), QSize(1400, 800).grownBy(frame)))) {
        CHECK(window.pos() == QPoint(200, 200));
        CHECK(window.size() == QSize(1400, 800));
    } else {
        CHECK(available.contains(QRect(window.pos(), window.size().grownBy(frame))));
        // boundedTo() takes the smaller width and the smaller height separately, so a screen that
        // is only too narrow leaves the height alone.
        CHECK(window.size() == QSize(1400, 800).boundedTo(available.marginsRemoved(frame).size()));
    }
}

TEST_CASE("window: the first window comes up whole on its screen, frame included, also from a stored place")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    const QMargins frame(WindowFrame::kFrameAllowance, WindowFrame::kTitleAllowance,
                         WindowFrame::kFrameAllowance, WindowFrame::kFrameAllowance);
    const struct
    {
        const char* what;
        QPoint pos;
        QSize size;
    } cases[] = {
        {"built in", QPoint(), QSize()},
        {"stored beyond the screen", QPoint(5000, -300), QSize(640, 480)},
        {"stored larger than the screen", QPoint(0, 0), QSize(4000, 3000)},
        {"stored and fitting", QPoint(10, 40), QSize(700, 500)},
    };
    for (const auto& c : cases) {
        CAPTURE(c.what);
        QSettings* settings = QuarvelApp::instance()->settings();
        // Closing the window at the end of a pass writes this key. It is removed so that the next
        // pass starts from pos and size alone.
        settings->remove("windowGeometry");
        // QSize() is invalid, which marks the case with nothing stored. The position could not
        // serve for this, because QPoint() is simply (0, 0).
        if (c.size.isValid()) {
            settings->setValue("pos", c.pos);
            settings->setValue("size", c.size);
        } else {
            settings->remove("pos");
            settings->remove("size");
        }
        QuarvelWindow window;
        window.show();
        // The frame's size is not known until the window is really on the screen, so the geometry
        // is read after this wait.
        REQUIRE(QTest::qWaitForWindowExposed(&window, tsupport::kConditionWaitMs));
        const QRect available = window.screen()->availableGeometry();
        // Without a window manager the frame equals the window itself; the allowance is then added
        // by hand, so the check still leaves room for a frame.
        const QRect outer = window.frameGeometry() == window.geometry()
                                ? QRect(window.pos(), window.size().grownBy(frame))
                                : window.frameGeometry();
        CHECK(available.contains(outer));
        // Only this case may keep its exact values: 10 + 700 and 40 + 500 end at 710 and 540,
        // inside 800 x 600. The other cases only have to end up within the screen.
        if (QString(c.what) == "stored and fitting") {
            CHECK(window.pos() == c.pos);
            CHECK(window.size() == c.size);
        }
        window.close();
    }
}

TEST_CASE("window: the title follows the document's file and its changes")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    // The title follows the name alone; no such file has to exist.
    window.document()->setFileName("/Users/me/sign.qvd");
    CHECK(window.windowTitle() == "/Users/me/sign.qvd[*] - Quarvel, Build 842");
    window.document()->markNeedsSave();
    CHECK(window.isWindowModified());

    // A lent document takes the title over.
    doctests::DocFixture other;
    window.setDocument(other.doc.get());
    CHECK(window.windowTitle() == "[NewFile][*] - Quarvel, Build 842");
    // The first document is still modified, so the mark has to come from the document now shown.
    CHECK_FALSE(window.isWindowModified());
    other.doc->setFileName("/d/b.qvd");
    CHECK(window.windowTitle().startsWith("/d/b.qvd[*]"));
    // The lent document belongs to its fixture, which is destroyed before the window's, so the
    // window has to let go of it first.
    window.setDocument(nullptr);
}

TEST_CASE("window: closing asks to save a modified document")
{
    doctests::AppFolder folder;
    // Each row gives the state before closing, the answers to the prompt and to the file dialog,
    // and the result of the save, followed by what must come of it: closed or not, the boxes shown
    // in order, and the path saved to.
    const struct
    {
        const char* name;
        bool modified;
        const char* fileName;
        QMessageBox::StandardButton answer;
        const char* chosen;
        bool saves;
        bool closes;
        QStringList shown;
        const char* savedTo;
    } cases[] = {
        {"unmodified", false, "", QMessageBox::Cancel, "", true, true, {}, ""},
        {"cancel", true, "", QMessageBox::Cancel, "", true, false, {"prompt"}, ""},
        {"discard", true, "", QMessageBox::Discard, "", true, true, {"prompt"}, ""},
        {"save, dialog cancelled", true, "", QMessageBox::Save, "", true, false, {"prompt", "dialog"}, ""},
        {"save as",
         true,
         "",
         QMessageBox::Save,
         "/d/new.qvd",
         true,
         true,
         {"prompt", "dialog"},
         "/d/new.qvd"},
        {"save fails", true, "/d/old.qvd", QMessageBox::Save, "", false, false, {"prompt"}, "/d/old.qvd"},
        {"save to its file", true, "/d/old.qvd", QMessageBox::Save, "", true, true, {"prompt"}, "/d/old.qvd"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        RecordedBoxes boxes;
        boxes.saveAnswer = c.answer;
        boxes.fileAnswer = c.chosen;
        QString savedTo;
        const bool saves = c.saves;
        // Notes the path and returns the row's result, so a failing save can be played without
        // touching the disk.
        boxes.recorded.saveDocument = [&savedTo, saves](CADDoc*, const QString& path) {
            savedTo = path;
            return saves;
        };
        cmdtests::ReopenAfter reopen;
        QuarvelWindow window(QString(), boxes.recorded);
        // With an empty name a save has to ask for a path; "/d/old.qvd" is used without the file
        // dialog.
        window.document()->setFileName(c.fileName);
        if (c.modified)
            window.document()->markNeedsSave();
        window.show();

        // close() returns false when the window refuses, and isClosing() must then be false again
        // too.
        CHECK(window.close() == c.closes);
        CHECK(window.isClosing() == c.closes);
        QStringList expected;
        for (const QString& step : c.shown)
            expected << (step == "prompt"
                             ? "save? The document has been modified. Do you want to save your changes?"
                             : "file? Save As Quarvel Files (*.qvd)");
        CHECK(boxes.shown == expected);
        // A null QString equals an empty one, so "" in the table means that no save was tried. In
        // the "save fails" row the path is noted, yet the window stays open.
        CHECK(savedTo == c.savedTo);
        if (!c.closes) {
            // The window stays in use: a command's error is still shown.
            cmdtests::ScriptedCommand failing(
                {"Failing"}, CadCommandEx::UndoAllowed,
                [](cmdtests::ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                    return CommandResult::failure("no");
                });
            // The prompt from the refused close is removed, so the list holds only the command's
            // error.
            boxes.shown.clear();
            window.runCommand("Failing");
            CHECK(boxes.shown == QStringList{"Error: no"});
        }
    }
}

TEST_CASE("window: place and size are kept in the settings file and restored")
{
    doctests::AppFolder folder;
    // The path is taken before the first window exists, so the file can be read while that window
    // is open and after it has gone.
    const QString path = folder.app()->settings()->fileName();
    {
        cmdtests::ReopenAfter reopen;
        QuarvelWindow window;
        window.show();
        window.move(120, 90);
        window.resize(1000, 650);
        // Every resize writes both keys; the last values reach the file.
        QTRY_VERIFY_WITH_TIMEOUT(readSettings(path).find("size=@Size(1000 650)") != std::string::npos,
                                 120000);
        // While the window is open only pos and size are written; the full geometry appears once
        // it has closed.
        CHECK(readSettings(path).find("windowGeometry=<absent>") != std::string::npos);
        REQUIRE(window.close());
    }
    const std::string stored = readSettings(path);
    CHECK(stored.find("size=@Size(1000 650)") != std::string::npos);
    // Only the presence of a point is checked, since a window manager may put the window somewhere
    // other than where move() asked.
    CHECK(stored.find("pos=@Point(") != std::string::npos);
    CHECK(stored.find("windowGeometry=bytes") != std::string::npos);

    cmdtests::ReopenAfter reopen;
    QuarvelWindow again;
    // As much of it as the screen holds with a frame (the headless screen is 800 x 600).
    const QMargins frame(WindowFrame::kFrameAllowance, WindowFrame::kTitleAllowance,
                         WindowFrame::kFrameAllowance, WindowFrame::kFrameAllowance);
    // On a large screen this is 1000 x 650. On 800 x 600 both sides are cut to what is left after
    // the frame margins.
    CHECK(again.size() ==
          QSize(1000, 650).boundedTo(again.screen()->availableGeometry().marginsRemoved(frame).size()));
}

TEST_CASE("window: its end ends the running commands and tells the listeners")
{
    WindowFixture f;
    QStringList heard;
    // A bare pointer, because the window is deleted from inside its own running command. It must
    // not be used after runCommand() returns.
    auto* window = new QuarvelWindow;
    QObject::connect(window, &QuarvelWindow::endCommands, [&heard] { heard << "endCommands"; });
    QObject::connect(window, &QuarvelWindow::aboutToClose, [&heard] { heard << "aboutToClose"; });
    window->enqueueCommand("NeverRuns");
    cmdtests::ScriptedCommand waiting(
        {"Waiting"}, CadCommandEx::UndoAllowed,
        [&](cmdtests::ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
            // The zero timer fires only once events are handled, which happens in the wait on the
            // next line. The window is therefore deleted while "Waiting" is still on the call
            // stack.
            QTimer::singleShot(0, [window] { delete window; });
            // The deletion asks the command to end, and that lets this wait finish.
            self.waitWhile([&self] { return !self.endRequested(); });
            return CommandResult::success();
        });
    const CommandResult r = window->runCommand("Waiting");
    // The body returned success, yet the caller gets Ended, because the window went away while the
    // command ran.
    CHECK(r.status == CommandResult::Ended);
    // The commands are told to end before the listeners hear that the window is closing, and each
    // signal comes once.
    CHECK(heard == QStringList{"endCommands", "aboutToClose"});
    CHECK(f.boxes.shown.isEmpty());
}

TEST_CASE("window: the about box names the build, and a newer one once the update check found it")
{
    WindowFixture f;
    // The plain pass has to come first, because the update reply is given to the application and
    // stays known there.
    for (const bool newer : {false, true}) {
        CAPTURE(newer);
        if (newer)
            f.folder.app()->applyUpdateReply(R"({"revision_osx": 900, "builddate_osx": "2027-01-02"})");
        QString text;
        QStringList buttons;
        // about() blocks in the box's own event loop, so a timer started beforehand has to find
        // the box, read it and close it.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, &text, &buttons] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped before the click so that no further tick handles the box. The timer is
            // running its own slot here, so it is deleted later rather than at once.
            poll->stop();
            poll->deleteLater();
            // Text and labels are read before the click, since the box may be gone once it closes.
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Close")
                    b->click();
        });
        poll->start(10);
        f.window.help().about();
        CHECK(text.startsWith("Build 842, Built on: 2026-02-24<br/><br/>"));
        // The comparison works both ways: without the reply the sentence must be absent, with it
        // present.
        CHECK(text.contains("Build 900 was released on 2027-01-02") == newer);
        CHECK(buttons == QStringList{"Open Data Directory", "Close"});
    }
}
