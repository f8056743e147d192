// Commands by name through the window: lookup, the refusal rules, outcomes and chains, the queue.
#include "app/CommandDispatcher.h"
#include "windowfixture.h"

#include "commands/base/CadCommandUtils.h"
#include "document/CADDoc.h"

#include <QTest>
#include <QTimer>

using cmdtests::ScriptedCommand;
using windowtests::WindowFixture;

namespace {

// Renders an outcome as "name status message", for example "Draw 2 Command already running." A
// success without a message leaves a space before the empty third part, which trimmed() removes,
// giving "Peek 0". The status is printed as a number, so the expected strings depend on the
// numeric values of the status enum.
QString describe(const char* name, const CommandResult& r)
{
    return QString("%1 %2 %3").arg(name).arg(r.status).arg(QString::fromStdString(r.message)).trimmed();
}

} // namespace

// Draw and Del each try to start commands from inside their own callbacks and record the outcomes
// in seen, in call order. Draw is not passive and Del is, so the two outer runs cover both kinds
// of running command.
TEST_CASE("dispatch: who may start while a command runs")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    QStringList seen;
    ScriptedCommand other({"Other"});
    ScriptedCommand otherPassive({"Peek"}, CadCommandEx::Passive);
    ScriptedCommand del({"Del"}, CadCommandEx::Passive,
                        [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                            // The run counter already includes the current run, so it reads 1
                            // during the first one. Should the dispatcher wrongly let Del start
                            // inside itself, the nested run would see 2 and skip the loop instead
                            // of recursing without end.
                            if (self.runs == 1 && window.currentCommand() == &self) {
                                for (const char* name : {"Del", "Other", "Peek"})
                                    seen << "in Del: " + describe(name, window.runCommand(name));
                            }
                            return CommandResult::success();
                        });
    ScriptedCommand draw({"Draw"}, CadCommandEx::UndoAllowed,
                         [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                             for (const char* name : {"Draw", "Other", "Peek"})
                                 seen << "in Draw: " + describe(name, window.runCommand(name));
                             // Peek has just run nested and finished, so this checks that the
                             // dispatcher put Draw back as the current command rather than
                             // clearing it.
                             CHECK(window.currentCommand() == &self);
                             return CommandResult::success();
                         });

    // A passive command may start inside another, and the running one is current again after it;
    // a command that is not passive may start inside a passive one; nothing starts inside itself.
    CHECK(window.runCommand("draw").status == CommandResult::Ok);
    // Draw has returned by now, so the refusals recorded from here on come from Del alone. The
    // spelling differs from the registered "Del" to show that lookup ignores case.
    CHECK(window.runCommand("DEL").status == CommandResult::Ok);
    CHECK(seen == QStringList{"in Draw: Draw 2 Command already running.",
                              "in Draw: Other 2 Command already running.", "in Draw: Peek 0",
                              "in Del: Del 2 Command already running.", "in Del: Other 0", "in Del: Peek 0"});
    CHECK(window.currentCommand() == nullptr);
    // Refusals are the caller's to show; the window shows nothing.
    CHECK(f.boxes.shown.isEmpty());
    // Other ran once, inside Del, because Draw's attempt was refused before its callback was
    // reached. Peek ran inside both, hence 2.
    CHECK(other.runs == 1);
    CHECK(otherPassive.runs == 2);
}

// doctest runs the body again from the top for each subcase, so every one starts with a new
// window, no recorded boxes and zero run counts. A, E and Ended all name B as the next command
// with a different parameter, which shows in order whose request reached it.
TEST_CASE("dispatch: outcomes are shown, warnings keep a chain going, errors end it")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    QStringList order;
    // Records the name and parameters B was given and how many boxes had been shown by then, so
    // one string proves both the hand-over and that the box came before the chained command.
    ScriptedCommand b({"B"}, CadCommandEx::UndoAllowed,
                      [&](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext& c) {
                          order << c.name + "(" + c.parameters.join(",") + ") after " +
                                       QString::number(f.boxes.shown.size()) + " boxes";
                          return CommandResult::success();
                      });
    ScriptedCommand a({"A"}, CadCommandEx::UndoAllowed,
                      [](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                          // An Ok status with a message is what makes a warning. The markup checks
                          // that the text reaches the box unchanged, and the lower-case "b" that a
                          // chained name is looked up without regard to case.
                          return CommandResult(CommandResult::Ok, "careful <b>now</b>", "b", {"7"});
                      });
    ScriptedCommand e({"E"}, CadCommandEx::UndoAllowed,
                      [](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                          return CommandResult(CommandResult::Error, "went wrong", "B", {"8"});
                      });
    ScriptedCommand ended({"Ended"}, CadCommandEx::UndoAllowed,
                          [](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                              return CommandResult(CommandResult::Ended, "stopped", "B", {"9"});
                          });

    SUBCASE("a warning, then the next command with its parameter")
    {
        const CommandResult r = window.runCommand("a");
        CHECK(f.boxes.shown == QStringList{"Warning: careful <b>now</b>"});
        CHECK(f.boxes.parents == QList<QWidget*>{&window});
        // B got its name as it spells it, after the box had been shown.
        CHECK(order == QStringList{"B(7) after 1 boxes"});
        // The result is that of the last command in the chain: A's own would still name "b" as its
        // next command, while B's names none.
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.nextCommand.empty());
    }
    SUBCASE("an error box ends the chain")
    {
        const CommandResult r = window.runCommand("E");
        CHECK(f.boxes.shown == QStringList{"Error: went wrong"});
        CHECK(f.boxes.parents == QList<QWidget*>{&window});
        CHECK(b.runs == 0);
        CHECK(r.status == CommandResult::Error);
        // The result keeps the request for B although the chain stopped, so a caller can still see
        // what would have followed.
        CHECK(r.nextCommand == "B");
    }
    SUBCASE("a status 1 outcome with a message warns and chains")
    {
        window.runCommand("Ended");
        CHECK(f.boxes.shown == QStringList{"Warning: stopped"});
        CHECK(order == QStringList{"B(9) after 1 boxes"});
    }
    SUBCASE("unknown names and the empty name")
    {
        const CommandResult r = window.runCommand("Nope", {"x"});
        CHECK(f.boxes.shown == QStringList{"Error: Command 'Nope' cannot be found"});
        // The error box of a missing command has no parent.
        CHECK(f.boxes.parents == QList<QWidget*>{nullptr});
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == "Command 'Nope' cannot be found");

        // An empty name fails silently: the status is Error, but there is no message and no box,
        // so the count stays at the 1 left by "Nope".
        const CommandResult empty = window.runCommand(QString());
        CHECK(empty.status == CommandResult::Error);
        CHECK(empty.message.empty());
        CHECK(f.boxes.shown.size() == 1);
    }
    SUBCASE("whether a command is available")
    {
        ScriptedCommand picky({"Picky"});
        // Asking about availability ignores case as running does, but an unknown name just gives
        // false here, without the error box that runCommand shows.
        CHECK(window.commandAvailable("picky"));
        CHECK_FALSE(window.commandAvailable("Nope"));
        CHECK(f.boxes.shown.isEmpty());
    }
}

TEST_CASE("dispatch: requests queued during an interactive command run after it, one after the other")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    QStringList log;
    auto waitsTwice = [&log](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext& c) {
        log << "start " + c.name;
        int polls = 0;
        // The condition holds on the first poll and fails on the second, so the command stays open
        // across a wait. A queue that ignored the running command could start the next one there,
        // and the log would show two starts in a row.
        self.waitWhile([&polls] { return ++polls < 2; });
        log << "end " + c.name;
        return CommandResult::success();
    };
    ScriptedCommand q1({"Q1"}, CadCommandEx::UndoAllowed, waitsTwice);
    ScriptedCommand q2({"Q2"}, CadCommandEx::UndoAllowed, waitsTwice);
    ScriptedCommand q3({"Q3"}, CadCommandEx::UndoAllowed, waitsTwice);
    ScriptedCommand draw({"Draw"}, CadCommandEx::UndoAllowed,
                         [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                             window.enqueueCommand("Q1");
                             window.enqueueCommand("Q2", QStringList{"p"});
                             window.enqueueCommand("Q3", QStringList{"a", "b"});
                             // The window's ticks during the wait, and one more, find Draw in the way.
                             int polls = 0;
                             // Holds Draw open for three polls and lets go on the fourth. The
                             // explicit serveQueue() that follows must also leave all three
                             // requests queued, which the logged count confirms.
                             self.waitWhile([&polls] { return ++polls < 4; });
                             window.commands().serveQueue();
                             log << QString("Draw ends with %1 queued").arg(window.commands().queue().size());
                             return CommandResult::success();
                         });

    window.runCommand("Draw");
    // Draw has returned, and the queue is served while this macro processes events. The run
    // counter already reads 1 while Q3 is still in its wait, so the isCommandRunning() term is
    // needed to hold the check back until "end Q3" is logged.
    QTRY_VERIFY_WITH_TIMEOUT(
        window.commands().queue().isEmpty() && q3.runs == 1 && !window.commands().isCommandRunning(), 120000);
    CHECK(log == QStringList{"Draw ends with 3 queued", "start Q1", "end Q1", "start Q2", "end Q2",
                             "start Q3", "end Q3"});
    // Stops the test before contexts[0] is read from a list that might be empty.
    REQUIRE(q3.contexts.size() == 1);
    CHECK(q3.contexts[0].parameters == QStringList{"a", "b"});
    CHECK(q2.contexts[0].parameters == QStringList{"p"});
}

TEST_CASE("dispatch: a passive command by name deletes the selection of the window's own document")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    REQUIRE(doc);
    const auto keep = doctests::square(0, 0);
    const auto gone = doctests::square(20, 0);
    doc->addElement(keep);
    doc->addElement(gone);
    doc->selectElements({gone});
    ScriptedCommand del({"Del"}, CadCommandEx::Passive,
                        [](ScriptedCommand&, CommandWindow*, CADDoc* d, const CadCommandContext&) {
                            // Works on the document passed to the callback, while the final check
                            // reads the window's own. The test passes only if both are the same
                            // document.
                            d->removeElement(d->selectedElements());
                            return CommandResult::success();
                        });
    CHECK(window.runCommand("del").status == CommandResult::Ok);
    CHECK(doc->elements() == CadCommandUtils::ElementList{keep});
}

TEST_CASE("dispatch: once the window is closing an outcome shows nothing and chains nothing")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    ScriptedCommand next({"Next"});
    ScriptedCommand draw({"Draw"}, CadCommandEx::UndoAllowed,
                         [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                             // The zero timer has to be set before the wait, since waitWhile()
                             // does not return until its condition fails. It fires during that
                             // wait, so the window closes while Draw is still running, and
                             // endAllCommands() then raises the end request that releases it.
                             QTimer::singleShot(0, &window, [&window] {
                                 window.close();
                                 CommandManager::endAllCommands();
                             });
                             self.waitWhile([&self] { return !self.endRequested(); });
                             // With an open window this kind of outcome would show a warning and
                             // start the next command, as the Ended subcase above shows. Here the
                             // caller gets it back intact, but neither happens.
                             return CommandResult(CommandResult::Ended, "closing", "Next", {});
                         });
    const CommandResult r = window.runCommand("Draw");
    CHECK(window.isClosing());
    CHECK(r.status == CommandResult::Ended);
    CHECK(r.nextCommand == "Next");
    CHECK(next.runs == 0);
    CHECK(f.boxes.shown.isEmpty());
    // The queue stops too.
    window.enqueueCommand("Next");
    // Serves the queue directly instead of waiting for a tick, so the unchanged run count shows a
    // refusal and not merely that no tick has come yet.
    window.commands().serveQueue();
    CHECK(next.runs == 0);
}
