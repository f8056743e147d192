// On the wall clock: how soon a wait ends after its work.
#include "commands/base/CadCommandEx.h"

#include "testcommands.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <QElapsedTimer>

using namespace cmdtests;

TEST_SUITE("timing")
{
    TEST_CASE("background work: a work that ends before the loop starts still ends the wait within 100 ms")
    {
        RecordingWindow window;
        qint64 elapsed = -1;
        bool killed = true;
        ScriptedCommand command(
            {"Work"}, CadCommandEx::UndoBlocked,
            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                QElapsedTimer clock;
                clock.start();
                killed = self.runWithProgress([](std::shared_ptr<vx::progress>) {}, "Quick");
                elapsed = clock.elapsed();
                return CommandResult::success();
            });
        CHECK(command.execute(&window, nullptr, CadCommandContext{"Work", {}}).status == CommandResult::Ok);
        CHECK_FALSE(killed);
        CHECK(elapsed >= 0);
        CHECK(elapsed < 100);
    }
}
