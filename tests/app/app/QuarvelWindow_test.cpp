#include "app/QuarvelWindow.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"

#include <doctest/doctest.h>

#include <QTest>

namespace {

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
    QuarvelWindow window;
    REQUIRE(window.view());
    CHECK(window.view()->scene() == window.scene());
    CHECK(window.centralWidget() == window.view());
}

TEST_CASE("main window: commands run through the dispatch, unknown names are refused")
{
    QuarvelWindow window;
    SUBCASE("a name no command answers to is refused")
    {
        const CommandResult r = window.runCommand("NoSuchCommand", {"10", "20"});
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == "Command 'NoSuchCommand' cannot be found");
        CHECK(names(window.commandLog()) == QStringList{"NoSuchCommand[10|20]"});
    }
    SUBCASE("the dispatch gets the request and its answer is returned")
    {
        QStringList seen;
        window.setDispatch([&seen](QuarvelWindow* w, const QString& name, const QStringList& parameters) {
            seen.append(name + ":" + parameters.join(","));
            CHECK(w->isCommandRunning());
            CommandResult r;
            r.nextCommand = "Next";
            return r;
        });
        const CommandResult r = window.runCommand("Move", {"a"});
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.nextCommand == "Next");
        CHECK(seen == QStringList{"Move:a"});
        CHECK_FALSE(window.isCommandRunning());
    }
}

TEST_CASE("main window: the queue serves one request per tick, in order, never inside a command")
{
    QuarvelWindow window;
    QStringList ran;
    window.setDispatch([&ran](QuarvelWindow* w, const QString& name, const QStringList& parameters) {
        ran.append(name + "[" + parameters.join("|") + "]");
        if (name == "Outer") {
            w->enqueueCommand("Inner", "x");
            w->onCommandTimer(); // a tick while Outer runs serves nothing
        }
        return CommandResult();
    });
    window.enqueueCommand("Outer", QString("1,2"));
    window.enqueueCommand("Second", QString());
    CHECK(names(window.commandQueue()) == QStringList{"Outer[1,2]", "Second[]"});

    window.onCommandTimer();
    CHECK(ran == QStringList{"Outer[1,2]"});
    CHECK(names(window.commandQueue()) == QStringList{"Second[]", "Inner[x]"});

    // The window's own timer takes the rest.
    for (int i = 0; i < 40 && !window.commandQueue().isEmpty(); ++i)
        QTest::qWait(25);
    CHECK(ran == QStringList{"Outer[1,2]", "Second[]", "Inner[x]"});
}
