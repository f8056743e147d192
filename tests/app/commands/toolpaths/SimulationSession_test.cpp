// The Simulate command's two loops on a real manager, without a window: a scripted sequence of
// play, pause, step, reset, fast forward and Space over more than 200 cycles, each control given
// while the loops run, and the form left in the state of the last control. Run under
// ThreadSanitizer by scripts/tsan.sh 'SimulationSession'.

#include "commands/toolpaths/simulation/SimulationPlayback.h"
#include "commands/toolpaths/simulation/SimulationSession.h"
#include "forms/SimulateForm.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "simulation/SimulationManager.h"
#include "toolpaths/ToolpathDocument.h"
#include "toolpaths/ToolpathManager.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <mutex>

namespace {

class StockOnly : public ToolpathDocument
{
public:
    GeometryPtr findElementGeometry(const QString&) const override { return nullptr; }
    QVector<GeometryPtr> elementGeometriesOnLayer(const QString&) const override { return {}; }
    double retractHeight() const override { return 5.0; }
    double previewTolerance() const override { return 0.025; }
    void notifyToolpathChanged() override {}
};

constexpr int kMoves = 60000;

// A 100 × 100 mm stock cut by a 2 mm end mill in 0.1 mm moves, row after row.
sim::SimulationHooks rows()
{
    sim::SimulationHooks hooks;
    hooks.writeMoves = [](ToolpathDocument*, bool, COutput* sink, std::shared_ptr<vx::progress>) {
        sink->SetToolpathIndex(0);
        sink->SetTool(CTool::MakeFlatMM(1, 2, 2.0, 20, 2.0, 50));
        sink->SetFeedrate(500);
        for (int i = 0; i < kMoves; ++i)
            sink->Linear(Point(1 + (i % 380) * 0.1, 1 + (i / 380) * 0.24, -1));
        return true;
    };
    hooks.stockBox = [](ToolpathDocument*) {
        vx::Bounds box;
        box.Include(Point(0, 0, -5));
        box.Include(Point(100, 100, 0));
        return box;
    };
    hooks.highResolution = [] { return false; };
    return hooks;
}

std::string buttons(SimulateForm& form)
{
    std::string s;
    for (const char* name : {"reset", "start", "pause", "step", "fast"}) {
        auto* b = form.findChild<QPushButton*>(name);
        s += !b ? '?' : b->isHidden() ? '-' : b->isEnabled() ? '1' : '0';
    }
    return s;
}

} // namespace

TEST_CASE("simulation session: play, pause, step, reset, fast forward and Space over 200 cycles")
{
    StockOnly doc;
    sim::SimulationManager manager(nullptr, &doc, rows());
    REQUIRE(manager.buildActions(&doc, nullptr));
    REQUIRE(manager.total() >= static_cast<unsigned>(kMoves));
    SimulateForm form(nullptr, nullptr);
    SimulateForm::resetLastSimulationSpeed();
    SimulationRunState state(1.0);
    SimulationSession session(state, manager, &form);
    session.startLoops();
    simplay::restartRun(state, session);
    CHECK(buttons(form) == "01-11");

    const auto movesDone = [&] { return static_cast<int>(manager.done()); };
    const int perCycle = SimulationRunState::movesFor(1.0);
    const auto waitMoves = [&](int moves) {
        return QTest::qWaitFor([&] { return movesDone() >= moves; }, 60000);
    };
    // Hands the form what the loops have posted to it so far: once settled, no cycle posts more, so
    // nothing can arrive later than this (a wait of some milliseconds would prove nothing).
    const auto deliverPosted = [] { QCoreApplication::sendPostedEvents(); };
    // The loop has asked for no further cycle and the last one has ended: no cycle holds the cycle
    // lock (held from a cycle's first move to its last message) and the moves stay put. The count
    // alone can stand still while a loaded machine holds a cycle's thread in the middle of it.
    const auto settled = [&] {
        int last = -1;
        return QTest::qWaitFor(
            [&] {
                const int now = movesDone();
                std::unique_lock<std::mutex> idle(state.cycleMutex, std::try_to_lock);
                const bool still = idle.owns_lock() && now == last;
                last = now;
                return still;
            },
            60000);
    };

    // Play for 40 cycles, then pause.
    simplay::onStart(state, session);
    CHECK(buttons(form) == "0-101");
    REQUIRE(waitMoves(40 * perCycle));
    simplay::onPause(state, session);
    CHECK(buttons(form) == "11-11");
    REQUIRE(settled());
    CHECK_FALSE(state.running.load());

    // Ten steps, one cycle each.
    for (int i = 0; i < 10; ++i) {
        const int before = movesDone();
        simplay::onStep(state, session);
        REQUIRE(waitMoves(before + perCycle));
        REQUIRE(settled());
        CHECK(movesDone() == before + perCycle);
    }
    deliverPosted();
    CHECK(buttons(form) == "11-11");

    // Space plays and Space stops; a reset while playing gives fresh stock.
    simplay::onSpace(state, session);
    REQUIRE(waitMoves(movesDone() + 20 * perCycle));
    simplay::onSpace(state, session);
    REQUIRE(settled());
    simplay::onStart(state, session);
    REQUIRE(waitMoves(movesDone() + 10 * perCycle));
    simplay::onRestart(state, session);
    CHECK(manager.done() == 0u);
    CHECK(buttons(form) == "01-11");
    CHECK(form.findChild<QProgressBar*>("progressBar")->value() == 0);
    REQUIRE(settled());
    deliverPosted();
    // Nothing the cycles sent before the reset shows on the fresh stock.
    CHECK(form.findChild<QProgressBar*>("progressBar")->value() == 0);

    // Fast forward to the end: 30 cycles of 2000 moves.
    simplay::onFastForward(state, session);
    CHECK(buttons(form) == "1-100");
    REQUIRE(
        QTest::qWaitFor([&] { return form.findChild<QPushButton*>("volumes")->isVisibleTo(&form); }, 60000));
    CHECK(state.finished.load());
    CHECK(manager.isFinished());
    CHECK(buttons(form) == "11-10");
    CHECK(form.findChild<QProgressBar*>("progressBar")->value() == 1000);

    // Play after the end starts again from fresh stock; a reset in the middle of fast forward.
    simplay::onStart(state, session);
    REQUIRE(waitMoves(10 * perCycle));
    simplay::onFastForward(state, session);
    REQUIRE(waitMoves(movesDone() + 4000));
    simplay::onRestart(state, session);
    REQUIRE(settled());
    deliverPosted();
    CHECK(manager.done() == 0u);
    CHECK_FALSE(state.finished.load());
    CHECK(buttons(form) == "01-11");
    CHECK_FALSE(form.findChild<QPushButton*>("volumes")->isVisibleTo(&form));
    session.stopLoops();
}
