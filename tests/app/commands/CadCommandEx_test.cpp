/*
 * Exercises the command base class through ScriptedCommand objects whose bodies are lambdas, so a
 * test can look at a command from inside its own run. Lookup by name works on state shared by the
 * whole program: constructing a command makes it findable, and destroying or unregistering it ends
 * that. The run tests follow one path, from execute into the body and back out, and compare what
 * is left afterwards (running state, window, snap points, connections, completion signal) after
 * success, failure and program closing. The remaining cases cover passive commands, keys and end
 * requests.
 */
#include "testcommands.h"

#include "../document/docfixture.h"

#include <doctest/doctest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace cmdtests;

TEST_CASE("commands: lookup by name folds ASCII case only, and the first constructed command wins")
{
    // Declaration order is part of the setup. The first two commands both claim "ProbeRectangle"
    // and the earlier one must answer, while "rect" can reach only the second.
    ScriptedCommand first({"ProbeRectangle"});
    ScriptedCommand second({"ProbeRectangle", "Rect"});
    ScriptedCommand moves({"ProbeMove", "MoveSel"});
    // The non-ASCII letter has to match exactly: "GRAVüR" finds this command because only its
    // ASCII letters differ, "GRAVÜR" does not.
    ScriptedCommand accented({"Gravür"});

    const struct
    {
        const char* name;
        CadCommandEx* expected;
        // The spelling the command was constructed with, not the one asked for: "movesel" gives
        // "MoveSel". It is empty when nothing is found.
        const char* canonical;
    } cases[] = {
        {"ProbeRectangle", &first, "ProbeRectangle"},
        {"proberectangle", &first, "ProbeRectangle"},
        {"PROBERECTANGLE", &first, "ProbeRectangle"},
        {" ProbeRectangle", nullptr, ""},
        {"ProbeRectangle ", nullptr, ""},
        {"ProbeRectangl", nullptr, ""},
        {"rect", &second, "Rect"},
        {"movesel", &moves, "MoveSel"},
        {"", nullptr, ""},
        {"GRAVüR", &accented, "Gravür"},
        {"GRAVÜR", nullptr, ""}, // only ASCII letters fold
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        // Starts out filled so that a failed lookup has to clear it. If findCommand left the
        // output alone on a miss, the rows expecting "" would fail.
        std::string canonical = "stale";
        CHECK(CadCommandEx::findCommand(c.name, &canonical) == c.expected);
        CHECK(canonical == c.canonical);
    }
    // The spelling output is optional, so a caller that needs only the command passes null.
    CHECK(CadCommandEx::findCommand("probemove", nullptr) == &moves);

    SUBCASE("a destroyed command is no longer found; the next one answers")
    {
        auto doomed = std::make_unique<ScriptedCommand>(std::vector<std::string>{"Doomed", "Rect"});
        CHECK(CadCommandEx::findCommand("doomed", nullptr) == doomed.get());
        doomed.reset();
        CHECK(CadCommandEx::findCommand("doomed", nullptr) == nullptr);
        // Takes the command out of the lookup while the object itself lives on. The second command
        // also has the name, so the same query now falls through to it and still yields
        // "ProbeRectangle".
        first.unregisterCommand();
        std::string canonical;
        CHECK(CadCommandEx::findCommand("proberectangle", &canonical) == &second);
        CHECK(canonical == "ProbeRectangle");
    }
    SUBCASE("names compare ignoring case")
    {
        CHECK(CadCommandEx::namesEqual("createRECTANGLE", "CreateRectangle"));
        CHECK_FALSE(CadCommandEx::namesEqual("CreateRectangle", "CreateRectangle "));
        CHECK_FALSE(CadCommandEx::namesEqual("x", nullptr));
    }
}

TEST_CASE("commands: a command held only by its static instance in a linked archive registers")
{
    std::string canonical;
    // Nothing in this test constructs the command, so it can be found only if its static instance
    // was linked in and initialised. A linker normally leaves out archive members that nothing
    // refers to, and the registration would then vanish without a build error.
    CadCommandEx* probe = CadCommandEx::findCommand("linkedprobe", &canonical);
    REQUIRE(probe != nullptr);
    CHECK(canonical == "LinkedProbe");
    CHECK(probe->isPassive());
}

TEST_CASE("commands: a run sees its window and flags, and a second execute while running does nothing")
{
    doctests::DocFixture f;
    RecordingWindow window;
    // Filled with values unlike a default result, so the four checks on it below can pass only if
    // the nested execute really returned an Ok result with nothing in it.
    CommandResult inner(CommandResult::Error, "unset", "unset", {"unset"});
    ScriptedCommand command(
        {"Probe"}, CadCommandEx::UndoBlocked,
        [&](ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            CHECK(w == &window);
            CHECK(self.window() == &window);
            CHECK(d == f.doc.get());
            CHECK(self.isRunning());
            CHECK_FALSE(self.endRequested());
            // The command is already running here, so this call must return without entering the
            // body again. Otherwise it would recurse without end; the count of one run and one
            // recorded context below confirms that it did not.
            inner = self.execute(w, d, CadCommandContext{"Probe", {"again"}});
            return CommandResult(CommandResult::Ok, "note", "Next", {"p"});
        });
    // An ending flag left from an earlier run is cleared when a run starts.
    command.requestEnd();
    // Proves the flag was really set beforehand. Without this, the endRequested check inside the
    // body would pass even if execute never cleared anything.
    REQUIRE(command.endRequested());

    const CommandResult r = command.execute(&window, f.doc.get(), CadCommandContext{"Probe", {"a", "b"}});
    CHECK(command.runs == 1);
    REQUIRE(command.contexts.size() == 1);
    CHECK(command.contexts[0].name == "Probe");
    CHECK(command.contexts[0].parameters == QStringList{"a", "b"});
    CHECK(inner.status == CommandResult::Ok);
    CHECK(inner.message.empty());
    CHECK(inner.nextCommand.empty());
    CHECK(inner.parameters.isEmpty());
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message == "note");
    CHECK(r.nextCommand == "Next");
    CHECK(r.parameters == QStringList{"p"});
    CHECK_FALSE(command.isRunning());
    CHECK(command.window() == nullptr);
}

TEST_CASE("commands: a completed run tells once, empties the command snap points and cuts view and document")
{
    doctests::DocFixture f;
    RecordingWindow window;
    QStringList heard;
    QObject bystander;
    ScriptedCommand command(
        {"Listen"}, CadCommandEx::UndoBlocked,
        [&](ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            w->view()->addCommandSnapPoints({SnapPoint{1, 2, SnapPoint::Center}});
            // Passing the command as the context object makes it the receiver of the connection.
            // That is what lets the end of the run cut the links from the view and the document to
            // this command without touching other listeners.
            QObject::connect(w->view(), &QWidget::windowTitleChanged, &self, [&heard] { heard << "view"; });
            QObject::connect(d, &CADDoc::undoChanged, &self, [&heard] { heard << "doc"; });
            // Connections from elsewhere are the command's own business.
            QObject::connect(&bystander, &QObject::objectNameChanged, &self,
                             [&heard] { heard << "bystander"; });
            // Fires while the run is still on, which shows that the connection was live. The
            // single "doc" heard afterwards therefore means it was cut later, not that it never
            // worked.
            emit d->undoChanged();
            return CommandResult::success();
        });
    QSignalSpy completed(&command, &CadCommandEx::commandCompleted);

    const CommandResult r = command.execute(&window, f.doc.get(), CadCommandContext{"Listen", {}});
    CHECK(r.status == CommandResult::Ok);
    CHECK(heard == QStringList{"doc"});
    REQUIRE(completed.count() == 1);
    // The signal carries the command that finished, so one listener can tell several commands
    // apart.
    CHECK(completed.at(0).at(0).value<CadCommandEx*>() == &command);
    CHECK_FALSE(command.isRunning());
    CHECK(window.view()->commandSnapPoints().isEmpty());

    window.view()->setWindowTitle("changed");
    emit f.doc->undoChanged();
    bystander.setObjectName("changed");
    // Neither "view" nor a second "doc" appears although both signals were just emitted. Only the
    // connection from the unrelated object survived the end of the run.
    CHECK(heard == QStringList{"doc", "bystander"});

    // finishCommand on an idle command tells nobody.
    command.finishCommand();
    CHECK(completed.count() == 1);
}

TEST_CASE("commands: closing while the command waits ends the run, whether it throws or returns")
{
    // The first pass lets the closing exception leave the body; the second catches it and returns
    // success with "Next". Both must come out as Ended, and the follow-up command must be dropped.
    for (const bool swallow : {false, true}) {
        CAPTURE(swallow);
        // Declared ahead of the other objects in the pass, so it is destroyed after all of them,
        // and each pass gets a new one.
        ReopenAfter reopen;
        doctests::DocFixture f;
        RecordingWindow window;
        bool connected = false;
        ScriptedCommand command(
            {"Waiter"}, CadCommandEx::UndoBlocked,
            [&](ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
                w->view()->addCommandSnapPoints({SnapPoint{1, 2, SnapPoint::End}});
                QObject::connect(d, &CADDoc::undoChanged, &self, [&connected] { connected = true; });
                auto* form = new QObject;
                // A zero timer fires only once an event loop runs, which here is during the wait
                // below. The closing mark is set before the form is deleted, so by the time the
                // form's end can finish the wait, the program already counts as closing.
                QTimer::singleShot(0, [form] {
                    CommandManager::setProgramClosing();
                    delete form;
                });
                try {
                    self.waitForDestroyed(form);
                } catch (const CadCommandEx::program_end_exception&) {
                    if (!swallow)
                        throw;
                }
                return CommandResult::success("Next");
            });
        QSignalSpy completed(&command, &CadCommandEx::commandCompleted);

        const CommandResult r = command.execute(&window, f.doc.get(), CadCommandContext{"Waiter", {}});
        CHECK(r.status == CommandResult::Ended);
        CHECK(r.message.empty());
        CHECK(r.nextCommand.empty());
        // Unlike after a normal or failed run, the command still counts as running and no
        // completion is signalled. The window pointer is dropped all the same.
        CHECK(command.isRunning());
        CHECK(CadCommandEx::isAnyCommandRunning(false));
        CHECK(completed.count() == 0);
        CHECK(command.window() == nullptr);
        // Nothing is cut once closing.
        CHECK(window.view()->commandSnapPoints().size() == 1);
        emit f.doc->undoChanged();
        CHECK(connected);
    }
}

TEST_CASE("commands: a failing command reports, is released, and can run again")
{
    doctests::DocFixture f;
    RecordingWindow window;
    int attempt = 0;
    bool heard = false;
    ScriptedCommand command(
        {"Fragile"}, CadCommandEx::UndoBlocked,
        [&](ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            // Counts up before anything can throw, so the three runs take three paths: a standard
            // exception, a thrown int, then success.
            ++attempt;
            QObject::connect(d, &CADDoc::undoChanged, &self, [&heard] { heard = true; });
            w->view()->addCommandSnapPoints({SnapPoint{1, 2, SnapPoint::End}});
            if (attempt == 1)
                throw std::runtime_error("no room");
            // An int has no what() text to report, so the message falls back to "unknown error".
            if (attempt == 2)
                throw 42;
            return CommandResult::success();
        });
    QSignalSpy completed(&command, &CadCommandEx::commandCompleted);

    const struct
    {
        int status;
        const char* message;
    } runs[] = {
        {CommandResult::Error, "Command failed: no room"},
        {CommandResult::Error, "Command failed: unknown error"},
        {CommandResult::Ok, ""},
    };
    // All passes reuse one command and never reset heard, so a connection left over from any
    // earlier run would set it and fail the check. Every pass also has to leave the command ready
    // to run again.
    for (const auto& expected : runs) {
        CAPTURE(attempt);
        const CommandResult r = command.execute(&window, f.doc.get(), CadCommandContext{"Fragile", {}});
        CHECK(r.status == expected.status);
        CHECK(r.message == expected.message);
        CHECK_FALSE(command.isRunning());
        CHECK(command.window() == nullptr);
        CHECK(window.view()->commandSnapPoints().isEmpty());
        emit f.doc->undoChanged();
        CHECK_FALSE(heard);
    }
    CHECK(command.runs == 3);
    // Three runs but one signal: the two that threw do not count as completed.
    CHECK(completed.count() == 1);
}

TEST_CASE("commands: passive commands do not count as running in the way")
{
    RecordingWindow window;
    bool checkedInner = false;
    ScriptedCommand blocking({"Blocking"}, CadCommandEx::UndoBlocked,
                             [&](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                 // With true, passive commands are left out of the answer. The
                                 // passive command around this one is running as well, but it is
                                 // the blocking one that makes this true.
                                 CHECK(CadCommandEx::isAnyCommandRunning(true));
                                 checkedInner = true;
                                 return CommandResult::success();
                             });
    ScriptedCommand passive(
        {"DeleteToolpath"}, CadCommandEx::Passive,
        [&](ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            CHECK(self.isPassive());
            // The same moment gives both answers: the passive command is the only one running, so
            // it is ignored with true and counted with false.
            CHECK_FALSE(CadCommandEx::isAnyCommandRunning(true));
            CHECK(CadCommandEx::isAnyCommandRunning(false));
            CHECK(CadCommandEx::runningCommand() == &self);
            blocking.execute(w, d, CadCommandContext{"Blocking", {}});
            return CommandResult::success();
        });
    CHECK_FALSE(CadCommandEx::isAnyCommandRunning(false));
    CHECK(CadCommandEx::runningCommand() == nullptr);
    passive.execute(&window, nullptr, CadCommandContext{"DeleteToolpath", {}});
    // Guards against the nested command being refused, in which case the check in its body would
    // never have run.
    CHECK(checkedInner);
    CHECK_FALSE(CadCommandEx::isAnyCommandRunning(false));

    // Undo is handled exactly where it is not blocked, so a passive command behaves like
    // UndoAllowed in this respect and differs only in being passive.
    const struct
    {
        CadCommandEx::CommandKind kind;
        bool passive;
        bool blocks;
        bool handles;
    } kinds[] = {
        {CadCommandEx::UndoAllowed, false, false, true},
        {CadCommandEx::UndoBlocked, false, true, false},
        {CadCommandEx::Passive, true, false, true},
    };
    for (const auto& k : kinds) {
        CAPTURE(k.kind);
        ScriptedCommand c({"Kind"}, k.kind);
        CHECK(c.isPassive() == k.passive);
        CHECK(c.blocksUndo() == k.blocks);
        CHECK(c.handleUndo() == k.handles);
        CHECK(c.handleRedo() == k.handles);
        CHECK(c.allowsUndo() == k.handles);
    }
}

TEST_CASE("commands: keys reach Escape and Enter only on a running command and only on a press")
{
    ScriptedCommand command({"Keys"});
    const struct
    {
        bool running;
        int kind;
        int key;
        int modifiers;
        bool consumed;
        // The hook call that ScriptedCommand records, or null when the key must reach no hook.
        const char* call;
    } cases[] = {
        {false, CADKeyEvent::Press, Qt::Key_Escape, 0, false, nullptr},
        {false, CADKeyEvent::Press, Qt::Key_Return, 0, false, nullptr},
        {true, CADKeyEvent::Press, Qt::Key_Escape, 0, true, "Keys:escape"},
        {true, CADKeyEvent::Other, Qt::Key_Escape, 0, false, nullptr},
        {true, CADKeyEvent::Other, Qt::Key_Return, 0, false, nullptr},
        {true, CADKeyEvent::Press, Qt::Key_Return, 0, true, "Keys:enter"},
        {true, CADKeyEvent::Press, Qt::Key_Enter, Qt::KeypadModifier, true, "Keys:enter"},
        {true, CADKeyEvent::Press, Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier, true,
         "Keys:escape"},
        {true, CADKeyEvent::Press, Qt::Key_A, 0, false, nullptr},
        {true, CADKeyEvent::Press, Qt::Key_Space, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        CAPTURE(c.key);
        CAPTURE(c.kind);
        CAPTURE(c.running);
        command.calls.clear();
        // Marks the command as running without execute, so the key handling is tested with no
        // body, window or document involved.
        if (c.running)
            command.setRunning();
        // Modifiers make no difference: Escape with Shift and Control still counts, and the
        // keypad's Enter acts like Return.
        CHECK(command.handleKeyPress(CADKeyEvent{c.kind, c.key, c.modifiers}) == c.consumed);
        CHECK(command.calls == (c.call ? QStringList{c.call} : QStringList{}));
        // Puts the command back to idle so that the next row starts from its own running value.
        command.finishCommand();
    }
}

TEST_CASE("commands: requestEnd marks the command before asking it to end")
{
    ScriptedCommand command({"Ender"});
    // The command is idle here, so an end request takes effect without a run in progress.
    command.requestEnd();
    CHECK(command.endRequested());
    CHECK(command.calls == QStringList{"Ender:forceEnd(ending)"});
}
