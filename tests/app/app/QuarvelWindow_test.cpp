/*
 * Drives a main window built by a fixture and checks that its view shows the design scene and that
 * its command dispatcher keeps its rules. Where order matters, a recording lambda replaces the
 * dispatch, so the run can be compared with a list of strings. A command either runs at once and
 * hands its result back, or waits in a queue until serveQueue or the window's timer takes it.
 */
#include "app/CommandDispatcher.h"
#include "windowfixture.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"

#include <QStackedWidget>
#include <QTest>

namespace {

// Flattens each request to name[p1|p2]. No parameters and a single empty parameter both come out
// as "[]".
QStringList names(const QVector<CommandRequest>& requests)
{
    QStringList out;
    for (const CommandRequest& r : requests)
        out.append(r.name + "[" + r.parameters.join("|") + "]");
    return out;
}

} // namespace

TEST_CASE("main window: the view shows the design scene")
{
    windowtests::WindowFixture f;
    QuarvelWindow& window = f.window;
    REQUIRE(window.view());
    CHECK(window.view()->scene() == window.scene());
    CHECK(window.viewStack()->widget(0) == window.view());
}

TEST_CASE("main window: commands run through the dispatch, unknown names are refused")
{
    windowtests::WindowFixture f;
    QuarvelWindow& window = f.window;
    SUBCASE("a name no command answers to is refused")
    {
        const CommandResult r = window.runCommand("NoSuchCommand", {"10", "20"});
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == "Command 'NoSuchCommand' cannot be found");
        // A refused request is still logged, with its parameters.
        CHECK(names(window.commands().log()) == QStringList{"NoSuchCommand[10|20]"});
        CHECK(f.boxes.shown == QStringList{"Error: Command 'NoSuchCommand' cannot be found"});
    }
    SUBCASE("the dispatch gets the request and its answer is returned")
    {
        QStringList seen;
        window.commands().setDispatch(
            [&seen](QuarvelWindow* w, const QString& name, const QStringList& parameters) {
                seen.append(name + ":" + parameters.join(","));
                CHECK(w->commands().isCommandRunning());
                CommandResult r;
                // Only Move names a follow-up. Next gets a default result, whose empty nextCommand
                // ends the chain and which runCommand then returns.
                if (name == "Move") {
                    r.nextCommand = "Next";
                    r.parameters = QStringList{"b", "c"};
                }
                return r;
            });
        // The answer's next command runs after it; the last answer is returned.
        const CommandResult r = window.runCommand("Move", {"a"});
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.nextCommand.empty());
        CHECK(seen == QStringList{"Move:a", "Next:b,c"});
        CHECK_FALSE(window.commands().isCommandRunning());
    }
}

TEST_CASE("main window: a tick drains the queue in order, never inside a command")
{
    windowtests::WindowFixture f;
    QuarvelWindow& window = f.window;
    QStringList ran;
    window.commands().setDispatch(
        [&ran](QuarvelWindow* w, const QString& name, const QStringList& parameters) {
            ran.append(name + "[" + parameters.join("|") + "]");
            if (name == "Outer") {
                w->enqueueCommand("Inner", QStringList{"x"});
                w->commands().serveQueue(); // a tick while Outer runs serves nothing
            }
            return CommandResult();
        });
    // One parameter that contains a comma: it must arrive whole, not split in two.
    window.enqueueCommand("Outer", QStringList{"1,2"});
    window.enqueueCommand("Second", QStringList{QString()});
    CHECK(names(window.commands().queue()) == QStringList{"Outer[1,2]", "Second[]"});

    // One tick: Outer, then what waited behind it, then what Outer queued.
    window.commands().serveQueue();
    // Inner joins the queue while Second is already waiting, so it runs last, yet still within the
    // same serveQueue call.
    CHECK(ran == QStringList{"Outer[1,2]", "Second[]", "Inner[x]"});
    CHECK(window.commands().queue().isEmpty());

    // The window's own timer serves later requests.
    window.enqueueCommand("Late");
    // The macro runs the event loop while it waits, which lets the timer fire; it returns as soon
    // as the queue is empty.
    QTRY_VERIFY_WITH_TIMEOUT(window.commands().queue().isEmpty(), 120000);
    CHECK(ran.last() == "Late[]");
}
