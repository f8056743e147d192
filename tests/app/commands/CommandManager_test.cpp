#include "testcommands.h"

#include "app/QuarvelWindow.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace cmdtests;

TEST_CASE("command manager: closing with nothing running only sets the flag; a later wait throws")
{
    ReopenAfter reopen;
    ScriptedCommand idle({"Idle"});
    QSignalSpy ending(&idle, &CadCommandEx::programEnding);
    CHECK_FALSE(CadCommandEx::isProgramClosing());
    CommandManager::setProgramClosing();
    CHECK(CadCommandEx::isProgramClosing());
    CHECK(ending.count() == 0);

    // The wait still lasts until the object goes, then reports the closing.
    auto* form = new QObject;
    bool formGone = false;
    QObject::connect(form, &QObject::destroyed, [&formGone] { formGone = true; });
    QTimer::singleShot(0, form, [form] { delete form; });
    CHECK_THROWS_AS(idle.waitForDestroyed(form), CadCommandEx::program_end_exception);
    CHECK(formGone);
}

TEST_CASE("command manager: closing and ending reach running commands only, in registry order")
{
    ReopenAfter reopen;
    QStringList journal;
    ScriptedCommand first({"First"});
    ScriptedCommand idle({"Idle"});
    ScriptedCommand second({"Second"}, CadCommandEx::Passive);
    for (ScriptedCommand* c : {&first, &idle, &second})
        c->journal = &journal;
    first.setRunning();
    second.setRunning();
    QSignalSpy endingFirst(&first, &CadCommandEx::programEnding);
    QSignalSpy endingIdle(&idle, &CadCommandEx::programEnding);
    QSignalSpy endingSecond(&second, &CadCommandEx::programEnding);

    SUBCASE("undo and redo hooks")
    {
        CommandManager::beforeUndo();
        CommandManager::afterUndo();
        CommandManager::beforeRedo();
        CommandManager::afterRedo();
        // The default beforeUndo and beforeRedo end the command.
        CHECK(journal == QStringList{"First:beforeUndo", "First:forceEnd", "Second:beforeUndo",
                                     "Second:forceEnd", "First:afterUndo", "Second:afterUndo",
                                     "First:beforeRedo", "First:forceEnd", "Second:beforeRedo",
                                     "Second:forceEnd", "First:afterRedo", "Second:afterRedo"});
        CHECK_FALSE(first.endRequested());
    }
    SUBCASE("program closing, then ending")
    {
        CommandManager::setProgramClosing();
        CHECK(endingFirst.count() == 1);
        CHECK(endingIdle.count() == 0);
        CHECK(endingSecond.count() == 1);
        CHECK(journal.isEmpty());
        CommandManager::endAllCommands();
        // Each is marked ending before it is asked to end.
        CHECK(journal == QStringList{"First:forceEnd(ending)", "Second:forceEnd(ending)"});
        CHECK(first.endRequested());
        CHECK(second.endRequested());
        CHECK_FALSE(idle.endRequested());
    }
    SUBCASE("a command destroyed by another's end is skipped")
    {
        auto doomed = std::make_unique<ScriptedCommand>(std::vector<std::string>{"Doomed"});
        doomed->journal = &journal;
        doomed->setRunning();
        first.onForceEnd = [&doomed] { doomed.reset(); };
        CommandManager::endAllCommands();
        CHECK(journal == QStringList{"First:forceEnd(ending)", "Second:forceEnd(ending)"});
    }
}

TEST_CASE("command manager: a dialog's own close returns its code; the program's close throws")
{
    ReopenAfter reopen;
    ScriptedCommand command({"Dialogs"});
    command.setRunning();
    QDialog dialog;

    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(7); });
    CHECK(command.execDialog(&dialog) == 7);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    CHECK(command.execDialog(&dialog) == QDialog::Rejected);

    // No connection is left behind by the runs before: one programEnding closes this one.
    QTimer::singleShot(0, [] { CommandManager::setProgramClosing(); });
    CHECK_THROWS_AS(command.execDialog(&dialog), CadCommandEx::program_end_exception);
    CHECK_FALSE(dialog.isVisible());
}

TEST_CASE("command manager: waitWhile checks every 50 ms, the first check after 50 ms")
{
    ScriptedCommand command({"Poll"});
    SUBCASE("false at once still waits for the first tick")
    {
        bool posted = false;
        bool postedAtCheck = false;
        QTimer::singleShot(0, [&posted] { posted = true; });
        QElapsedTimer clock;
        clock.start();
        int checks = 0;
        command.waitWhile([&] {
            ++checks;
            postedAtCheck = posted;
            return false;
        });
        CHECK(checks == 1);
        // The check did not run before the loop: what was queued ran first.
        CHECK(postedAtCheck);
        CHECK(clock.elapsed() >= 45);
    }
    SUBCASE("true twice, then false: three checks")
    {
        int checks = 0;
        QElapsedTimer clock;
        clock.start();
        command.waitWhile([&checks] { return ++checks < 3; });
        CHECK(checks == 3);
        CHECK(clock.elapsed() >= 140);
    }
    SUBCASE("closing while waiting throws once the loop returns")
    {
        ReopenAfter reopen;
        QTimer::singleShot(0, [] { CommandManager::setProgramClosing(); });
        CHECK_THROWS_AS(command.waitWhile([] { return !CadCommandEx::isProgramClosing(); }),
                        CadCommandEx::program_end_exception);
    }
}

TEST_CASE("command manager: waiting for nothing returns at once")
{
    ScriptedCommand command({"Nothing"});
    command.waitForDestroyed(nullptr);
    QPointer<QObject> gone(new QObject);
    delete gone.data();
    command.waitForDestroyed(gone);
    // A live object that dies while waited for ends the wait normally.
    auto* form = new QObject;
    QTimer::singleShot(0, form, [form] { delete form; });
    command.waitForDestroyed(form);
}

namespace {

const char* const kChildVariable = "QUARVEL_NESTED_CLOSE_CHILD";

// Three commands, each waiting inside the one before: a waitWhile, in it a waitForDestroyed, in
// that an execDialog. The innermost destroys the main window, which closes the program.
void runNestedClosing()
{
    QStringList unwound;
    auto* window = new QuarvelWindow;
    QPointer<QWidget> form;

    ScriptedCommand inner({"NestInner"}, CadCommandEx::UndoBlocked,
                          [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                              QDialog dialog;
                              QTimer::singleShot(0, [window] { delete window; });
                              self.execDialog(&dialog);
                              unwound << "inner returned";
                              return CommandResult::success();
                          });
    ScriptedCommand middle(
        {"NestMiddle"}, CadCommandEx::UndoBlocked,
        [&](ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            form = new QWidget(w->widget());
            QTimer::singleShot(0, [&inner, &unwound, w, d] {
                const CommandResult r = inner.execute(w, d, CadCommandContext{"NestInner", {}});
                unwound << QString("inner %1").arg(r.status);
            });
            self.waitForDestroyed(form);
            unwound << "middle returned";
            return CommandResult::success();
        });
    middle.onForceEnd = [&form] { delete form.data(); };
    ScriptedCommand outer(
        {"NestOuter"}, CadCommandEx::UndoBlocked,
        [&](ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            QTimer::singleShot(0, [&middle, &unwound, w, d] {
                const CommandResult r = middle.execute(w, d, CadCommandContext{"NestMiddle", {}});
                unwound << QString("middle %1").arg(r.status);
            });
            self.waitWhile([&self] { return !self.endRequested(); });
            unwound << "outer returned";
            return CommandResult::success();
        });

    // Timed from the first command: making the window (its document and relief) is not the
    // unwinding. No wait may sit out a time-out of its own, which would take far longer; the
    // bound stretches with what the machine's load does to the wall clock.
    const double stretch = tsupport::WallStretch();
    QElapsedTimer clock;
    clock.start();
    const CommandResult r = window->runCommand("nestouter");
    unwound << QString("outer %1").arg(r.status);
    CHECK(unwound == QStringList{"inner 1", "middle 1", "outer 1"});
    CHECK(CadCommandEx::isProgramClosing());
    CHECK(form.isNull());
    CHECK(clock.elapsed() < 10000 * std::max(stretch, tsupport::WallStretch()));
}

} // namespace

// On the wall clock: a wait that sat out a time-out of its own shows only in the time taken.
TEST_CASE("command manager: closing the program unwinds nested waits innermost first" *
          doctest::test_suite("timing"))
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        runNestedClosing();
        return;
    }
    // The closing flag never clears, so the scenario runs in a process of its own.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--test-case=command manager: closing the program unwinds nested waits innermost first"});
    REQUIRE(child.waitForStarted(60000));
    // The scenario bounds its own unwinding; the process as a whole (start-up and the sanitizers'
    // exit checks on a busy machine) only has to end rather than hang.
    const bool finished = child.waitForFinished(300000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray output = child.readAll();
    CAPTURE(output.toStdString());
    CHECK(finished);
    CHECK(child.exitStatus() == QProcess::NormalExit);
    CHECK(child.exitCode() == 0);
    CHECK(output.contains("1 passed"));
}
