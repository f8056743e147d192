// The simulation's playback without widgets or threads: the calculation cycle against a fake
// manager, a clock the test moves and a recording sleeper, and every control of the simulation form
// row by row against the states the run and the form must reach.

#include "commands/toolpaths/simulation/SimulationPlayback.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

// A manager of TOTAL moves whose steps take STEP_MS on the test's clock.
struct FakeManager : SimulationCycleTarget
{
    // steps records what was asked for, while done stops at total: with 300 moves, two requests
    // for 201 are recorded as they are but leave done at 300. Adding stepMs to the clock is what
    // makes a step take time.
    void step(int moves) override
    {
        steps.push_back(moves);
        done = std::min(total, done + moves);
        now += stepMs;
    }
    bool isFinished() override { return done >= total; }
    // An empty run reports 0 and not 1, which also avoids dividing zero by zero.
    double progress() override { return total == 0 ? 0.0 : static_cast<double>(done) / total; }
    void requestRender() override { ++renders; }
    // The fraction is cut down to whole thousandths, so 201 of 100000 moves is written as
    // "progress 2". The epoch after the @ shows which run a message belongs to.
    void postProgress(unsigned epoch, double fraction) override
    {
        posts.push_back("progress " + std::to_string(static_cast<int>(fraction * 1000)) + " @" +
                        std::to_string(epoch));
    }
    void postFinished(unsigned epoch) override
    {
        posts.push_back("finished @" + std::to_string(epoch));
        // What the window thread finds when it handles the post: Space and Step decide on it.
        overWhenPosted = running && running->finished.load() && !running->running.load();
    }
    void postReady(unsigned epoch) override { posts.push_back("ready @" + std::to_string(epoch)); }

    // The state is remembered so that postFinished can look at its flags, and it must outlive the
    // cycle. The sleeper records the pause without moving the clock.
    bool cycle(SimulationRunState& state)
    {
        running = &state;
        return simplay::runCycle(
            state, *this, [this] { return now; }, [this](int ms) { sleeps.push_back(ms); });
    }

    // Far more than the 2000 moves of the largest cycle, so a test that wants to reach the end has
    // to set a smaller total.
    int total = 100000;
    int done = 0;
    std::int64_t now = 1000;
    std::int64_t stepMs = 0;
    std::vector<int> steps;
    std::vector<int> sleeps;
    int renders = 0;
    std::vector<std::string> posts;
    // The state of the run being cycled, null until cycle has been called; its own running flag is
    // a member of the same name.
    const SimulationRunState* running = nullptr;
    bool overWhenPosted = false;
};

} // namespace

// Each row runs a single cycle on a new state and manager. Moves are the whole part of speed times
// 200, plus one, or 2000 in fast forward. The pause is what the step left of 30 ms, at least 1 ms:
// a step of 28 ms leaves 2, and one of 45 ms still gives 1.
TEST_CASE("simulation cycle: moves per cycle, pacing and the end of a run")
{
    struct Row
    {
        const char* what;
        double speed;
        bool fastForward;
        std::int64_t stepMs;
        int moves;
        int sleep; // -1: no pause
    };
    // The rows for 0.9 and 0.905 enclose the speed at which the pause is dropped: 181 moves still
    // pause and 182 do not.
    const Row rows[] = {
        {"speed 0, instant step", 0.0, false, 0, 1, 30},
        {"speed 0, 12 ms step", 0.0, false, 12, 1, 18},
        {"speed 0, 28 ms step: 2 ms left", 0.0, false, 28, 1, 2},
        {"speed 0, 29 ms step: the 1 ms floor", 0.0, false, 29, 1, 1},
        {"speed 0, 45 ms step: the 1 ms floor", 0.0, false, 45, 1, 1},
        {"speed 0.5", 0.5, false, 5, 101, 25},
        {"speed 0.9 still pauses", 0.9, false, 0, 181, 30},
        {"speed 0.905: no pause", 0.905, false, 0, 182, -1},
        {"speed 1.0: 201 moves, no pause", 1.0, false, 0, 201, -1},
        {"fast forward at speed 0: 2000 moves, no pause", 0.0, true, 3, 2000, -1},
        {"fast forward at full speed", 1.0, true, 0, 2000, -1},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        // The speed goes in through the constructor, which also works out the moves per cycle.
        SimulationRunState state(row.speed);
        state.fastForward.store(row.fastForward);
        state.running.store(true);
        FakeManager m;
        m.stepMs = row.stepMs;
        CHECK(m.cycle(state));
        CHECK(m.steps == std::vector<int>{row.moves});
        CHECK(m.renders == 1);
        if (row.sleep < 0)
            CHECK(m.sleeps.empty());
        else
            CHECK(m.sleeps == std::vector<int>{row.sleep});
        // The whole-number division matches the way the fake cuts fractions: 2000 moves give 20,
        // and a single move gives 0. Comparing the full list also proves that no ready or finished
        // message was sent.
        CHECK(m.posts ==
              std::vector<std::string>{"progress " + std::to_string(row.moves * 1000 / 100000) + " @0"});
        CHECK_FALSE(state.finished.load());
    }

    SUBCASE("the cycle that reaches the end")
    {
        SimulationRunState state(1.0);
        state.running.store(true);
        FakeManager m;
        // With 300 moves the first cycle reaches 201, or 670 thousandths, and asks to go on. The
        // second has 99 left, ends the run and returns false.
        m.total = 300;
        CHECK(m.cycle(state));
        CHECK(m.cycle(state) == false);
        CHECK(m.steps == std::vector<int>{201, 201});
        CHECK(state.finished.load());
        CHECK_FALSE(state.running.load());
        // One render after each cycle and one more for the end.
        CHECK(m.renders == 3);
        // The last progress comes before the finished message, so the bar is full by the time the
        // form learns of the end.
        CHECK(m.posts == std::vector<std::string>{"progress 670 @0", "progress 1000 @0", "finished @0"});
        // The run is over before the end is posted: a Space handled at once must not pause a
        // run that has ended, and a Step must start a fresh stock.
        CHECK(m.overWhenPosted);
    }

    SUBCASE("a run without moves ends at its first cycle")
    {
        SimulationRunState state(0.0);
        state.running.store(true);
        FakeManager m;
        // Nothing can be cut, yet the run must still report its end, or the form would wait for it
        // for good. The bar stays at 0.
        m.total = 0;
        CHECK_FALSE(m.cycle(state));
        CHECK(state.finished.load());
        CHECK(m.posts == std::vector<std::string>{"progress 0 @0", "finished @0"});
    }

    SUBCASE("a step cycle shows the ready state; a paused run stops after it")
    {
        SimulationRunState state(0.0);
        // running stays clear, so this is the state that Step leaves behind. One move of 100000
        // rounds down to progress 0, and the false result tells the caller not to go on.
        state.stepOnce.store(true);
        FakeManager m;
        CHECK_FALSE(m.cycle(state));
        CHECK(m.posts == std::vector<std::string>{"progress 0 @0", "ready @0"});
    }

    SUBCASE("the speed is read once, as the cycle starts")
    {
        SimulationRunState state(0.0);
        state.running.store(true);
        FakeManager m;
        // The slider moves to full speed while the first move is cut: this cycle still pauses.
        m.stepMs = 10;
        // runCycle is called directly because this test needs a clock of its own, one that raises
        // the speed whenever it is read. At speed 1.0 there would be no pause, so the recorded 20
        // ms (30 less the 10 ms step) shows that the speed was taken before the clock was first
        // read.
        const bool again = simplay::runCycle(
            state, m,
            [&] {
                state.setSpeed(1.0);
                return m.now;
            },
            [&](int ms) { m.sleeps.push_back(ms); });
        CHECK(again);
        CHECK(m.sleeps == std::vector<int>{20});
        // The new speed is in place for the cycle after this one.
        CHECK(state.movesPerCycle.load() == 201);
    }
}

TEST_CASE("simulation run state: moves per cycle follow the speed")
{
    // The product is cut to a whole number before one is added: 0.004 * 200 = 0.8 gives 1 move,
    // while 0.005 * 200 = 1 gives 2. The added one keeps speed 0 moving.
    CHECK(SimulationRunState::movesFor(0.0) == 1);
    CHECK(SimulationRunState::movesFor(0.004) == 1);
    CHECK(SimulationRunState::movesFor(0.005) == 2);
    CHECK(SimulationRunState::movesFor(0.5) == 101);
    CHECK(SimulationRunState::movesFor(1.0) == 201);
    SimulationRunState state(0.25);
    CHECK(state.movesPerCycle.load() == 51);
    CHECK(state.frameIntervalMs.load() == 30);
    CHECK_FALSE(state.running.load());
    state.setSpeed(0.0);
    CHECK(state.speed.load() == 0.0);
    CHECK(state.movesPerCycle.load() == 1);
}

namespace {

// All calls go into one list, so a test checks their order across the different methods as well as
// the calls themselves.
struct FakeControls : SimulationControlTarget
{
    void restartStock() override { calls.push_back("restart"); }
    void requestCalculate() override { calls.push_back("calculate"); }
    void requestRender() override { calls.push_back("render"); }
    void showState(SimulationFormState state) override
    {
        // The names are indexed by the value of the state, so their order must follow that of
        // SimulationFormState. A new state needs its name here, or the index runs past the array.
        static const char* const names[] = {"stopped", "running", "ready", "paused", "fast"};
        calls.push_back(names[static_cast<int>(state)]);
    }
    // std::to_string writes six decimals, which is why the expected text is "progress 0.000000".
    void setProgress(double fraction) override { calls.push_back("progress " + std::to_string(fraction)); }
    void setVolumesVisible(bool visible) override { calls.push_back(visible ? "volumes" : "no volumes"); }

    std::vector<std::string> calls;
};

// running, finished, fastForward, stepOnce as four letters: R F X S, '-' for clear.
std::string flags(const SimulationRunState& s)
{
    std::string f;
    f += s.running.load() ? 'R' : '-';
    f += s.finished.load() ? 'F' : '-';
    f += s.fastForward.load() ? 'X' : '-';
    f += s.stepOnce.load() ? 'S' : '-';
    return f;
}

// The inverse of flags. The text must have four characters, and a letter counts only in its own
// place: "R-X-" sets running and fastForward and clears the other two.
void setFlags(SimulationRunState& s, const std::string& f)
{
    s.running.store(f[0] == 'R');
    s.finished.store(f[1] == 'F');
    s.fastForward.store(f[2] == 'X');
    s.stepOnce.store(f[3] == 'S');
}

} // namespace

TEST_CASE("simulation form controls: each signal's run state, loop request and form state")
{
    using Handler = void (*)(SimulationRunState&, SimulationControlTarget&);
    // What a restart calls, in this order. Rows whose handler restarts first put their own calls
    // after these by way of then, so the old stock is gone before a calculation is asked for.
    const std::vector<std::string> fresh = {"restart", "stopped", "progress 0.000000", "no volumes"};
    const auto then = [&fresh](std::vector<std::string> rest) {
        std::vector<std::string> all = fresh;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    struct Row
    {
        const char* what;
        Handler handler;
        std::string before;
        std::string after;
        std::vector<std::string> calls;
        bool restarted;
    };
    // Pause and Space differ in two ways when they stop a run. Pause clears fastForward and asks
    // for a render; Space leaves fastForward set and shows the ready state alone. The X left
    // behind does no harm to the next Space, which clears it and plays at normal speed.
    const Row rows[] = {
        {"play while stopped", simplay::onStart, "----", "R---", {"calculate", "running"}, false},
        {"play after a step", simplay::onStart, "---S", "R---", {"calculate", "running"}, false},
        {"play during fast forward", simplay::onStart, "R-X-", "R---", {"calculate", "running"}, false},
        {"play after the end: fresh stock", simplay::onStart, "-F--", "R---", then({"calculate", "running"}),
         true},
        {"pause while playing", simplay::onPause, "R---", "----", {"render", "ready"}, false},
        {"pause during fast forward", simplay::onPause, "R-X-", "----", {"render", "ready"}, false},
        {"step while stopped", simplay::onStep, "----", "---S", {"calculate"}, false},
        {"step while playing", simplay::onStep, "R---", "---S", {"calculate"}, false},
        {"step after the end: fresh stock and one cycle", simplay::onStep, "-F--", "---S",
         then({"calculate"}), true},
        {"fast forward", simplay::onFastForward, "---S", "R-X-", {"calculate", "fast"}, false},
        {"reset while playing", simplay::onRestart, "R---", "----", fresh, true},
        {"reset after the end", simplay::onRestart, "-F--", "----", fresh, true},
        {"Space while playing stops", simplay::onSpace, "R---", "----", {"ready"}, false},
        {"Space during fast forward stops", simplay::onSpace, "R-X-", "--X-", {"ready"}, false},
        {"Space after a fast-forward stop plays at normal speed",
         simplay::onSpace,
         "--X-",
         "R---",
         {"calculate", "running"},
         false},
        {"Space while stopped plays", simplay::onSpace, "---S", "R---", {"calculate", "running"}, false},
        {"Space after the end does nothing", simplay::onSpace, "-F--", "-F--", {}, false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        // A new state for each row starts the epoch at 0, so the check below can tell a restart
        // (1) from none (0).
        SimulationRunState state(1.0);
        setFlags(state, row.before);
        FakeControls c;
        row.handler(state, c);
        CHECK(flags(state) == row.after);
        CHECK(c.calls == row.calls);
        CHECK(state.epoch.load() == (row.restarted ? 1u : 0u));
    }

    // Moving the slider during fast forward must not stop it or turn it into normal play.
    SUBCASE("the speed slider changes speed and moves per cycle only")
    {
        SimulationRunState state(1.0);
        setFlags(state, "R-X-");
        state.setSpeed(0.5);
        CHECK(flags(state) == "R-X-");
        CHECK(state.movesPerCycle.load() == 101);
    }
}

TEST_CASE("simulation form controls: what a cycle sent before a reset is recognised as stale")
{
    SimulationRunState state(1.0);
    state.running.store(true);
    FakeManager m;
    // 150 moves are fewer than the 201 of one cycle at full speed, so a single cycle both starts
    // and ends the run and leaves a finished message marked with epoch 0.
    m.total = 150;
    CHECK_FALSE(m.cycle(state));
    REQUIRE(m.posts.back() == "finished @0");
    FakeControls c;
    // The restart raises the epoch to 1, so a message marked @0 that arrives after it can be told
    // apart from those of the new run. Without that, a late finished message could end a run that
    // has just been reset.
    simplay::onRestart(state, c);
    // The form drops messages whose epoch is not the run's.
    CHECK(state.epoch.load() == 1u);
    CHECK_FALSE(state.finished.load());
    // The fake controls merely record the restart, so the manager's moves are set back by hand.
    m.done = 0;
    m.posts.clear();
    simplay::onStart(state, c);
    CHECK(m.cycle(state) == false);
    // The new run's messages carry the new epoch from the first one on. All 150 moves fit in this
    // cycle again, hence 1000.
    CHECK(m.posts.front() == "progress 1000 @1");
}
