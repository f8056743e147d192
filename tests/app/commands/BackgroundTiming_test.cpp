// On the wall clock: how soon a wait ends after its work.
#include "commands/base/CadCommandEx.h"

#include "testcommands.h"

#include "base/threads/progress.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <limits>

using namespace cmdtests;

TEST_SUITE("timing")
{
    TEST_CASE(
        "background work: a work that ends before the loop starts ends the wait at once, without a tick")
    {
        RecordingWindow window;
        // A busy machine can stall the GUI thread for longer than a tick: the best of three runs,
        // against a limit stretched by what the load does to the wall clock.
        const double stretch = tsupport::WallStretch();
        qint64 best = std::numeric_limits<qint64>::max();
        bool tickFree = false;
        for (int attempt = 0; attempt < 3 && !(tickFree && best < 100); ++attempt) {
            qint64 elapsed = -1;
            bool killed = true;
            std::shared_ptr<vx::progress> kept;
            ScriptedCommand command(
                {"Work"}, CadCommandEx::UndoBlocked,
                [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                    // From the end of the work: making the dialog is not part of the wait.
                    QElapsedTimer clock;
                    clock.start();
                    std::atomic<qint64> workEnded{-1};
                    killed = self.runWithProgress(
                        [&](std::shared_ptr<vx::progress> progress) {
                            kept = progress;
                            progress->SetMessage(L"unread");
                            progress->SetPercentComplete(0.5);
                            workEnded = clock.elapsed();
                        },
                        "Quick");
                    elapsed = clock.elapsed() - workEnded.load();
                    return CommandResult::success();
                });
            CHECK(command.execute(&window, nullptr, CadCommandContext{"Work", {}}).status ==
                  CommandResult::Ok);
            CHECK_FALSE(killed);
            REQUIRE(static_cast<bool>(kept));
            // A tick would have read the fraction and its message; still unread, none ran.
            std::shared_ptr<std::wstring> message;
            kept->GetPercentComplete(message);
            tickFree = message && *message == L"unread";
            best = std::min(best, elapsed);
        }
        CHECK(tickFree);
        CHECK(best >= 0);
        CHECK(best < 100 * std::max(stretch, tsupport::WallStretch()));
    }
}
