/*
 * Keeps the rules of playback as functions over the shared state, with no thread or widget of
 * their own. A control sets the flags first and then asks for a calculation; runCycle reads them
 * on the loop's thread, and its result tells the loop whether to go on. A restart raises the epoch
 * under the cycle lock, so messages from before it can be told by their number.
 */
#include "commands/toolpaths/simulation/SimulationPlayback.h"

SimulationRunState::SimulationRunState(double speedFraction)
    : speed(speedFraction), movesPerCycle(movesFor(speedFraction))
{}

// The cast drops the fraction: 0.5 gives 101 moves, and 0.001 gives int(1.2) = 1.
int SimulationRunState::movesFor(double speed)
{
    return static_cast<int>(speed * kMovesPerSpeed + 1);
}

void SimulationRunState::setSpeed(double fraction)
{
    speed.store(fraction);
    movesPerCycle.store(movesFor(fraction));
}

namespace simplay {

// In a 30 ms frame, 12 ms of work leaves a pause of 18; 45 ms leaves -15, which becomes 1.
int pauseAfter(int frameIntervalMs, std::int64_t elapsedMs)
{
    const std::int64_t left = frameIntervalMs - elapsedMs;
    return left < 2 ? 1 : static_cast<int>(left);
}

bool runCycle(SimulationRunState& state, SimulationCycleTarget& target, const Clock& clock,
              const Sleeper& sleeper)
{
    const double speed = state.speed.load();
    int pause = 1;
    {
        std::lock_guard<std::mutex> lock(state.cycleMutex);
        const std::int64_t start = clock();
        // Read under the lock that a restart needs to raise it, so all messages of one cycle carry
        // the same number.
        const unsigned epoch = state.epoch.load();
        target.step(state.fastForward.load() ? SimulationRunState::kFastForwardMoves
                                             : state.movesPerCycle.load());
        target.requestRender();
        pause = pauseAfter(state.frameIntervalMs.load(), clock() - start);
        target.postProgress(epoch, target.progress());
        if (target.isFinished()) {
            // Marked over before the window hears of it: a Space or Step it handles at once sees
            // an ended run.
            state.finished.store(true);
            state.running.store(false);
            target.postFinished(epoch);
            target.requestRender();
        } else if (state.stepOnce.load()) {
            target.postReady(epoch);
        }
    }
    // The test is strict: at exactly 0.9 the cycle still pauses.
    if (speed > SimulationRunState::kNoPauseSpeed || state.fastForward.load())
        return state.running.load();
    sleeper(pause);
    // Read again after the sleep, so a pause pressed meanwhile ends the repetition.
    return state.running.load();
}

void restartRun(SimulationRunState& state, SimulationControlTarget& target)
{
    // Cleared first, so that the loop asks for no cycle after the one the lock waits for.
    state.running.store(false);
    {
        std::lock_guard<std::mutex> lock(state.cycleMutex);
        state.epoch.fetch_add(1);
        target.restartStock();
        state.finished.store(false);
    }
    target.showState(SimulationFormState::Stopped);
    target.setProgress(0.0);
    target.setVolumesVisible(false);
}

namespace {

// Leaves fast-forward and single step, or the next cycle would simulate 2000 moves or report Ready
// while the run goes on.
void play(SimulationRunState& state)
{
    state.fastForward.store(false);
    state.running.store(true);
    state.stepOnce.store(false);
}

} // namespace

void onStart(SimulationRunState& state, SimulationControlTarget& target)
{
    if (state.finished.load())
        restartRun(state, target);
    play(state);
    target.requestCalculate();
    target.showState(SimulationFormState::Running);
}

// A cycle under way is not cut short; it finishes its moves, and the loop then finds running
// false.
void onPause(SimulationRunState& state, SimulationControlTarget& target)
{
    state.fastForward.store(false);
    state.running.store(false);
    target.requestRender();
    target.showState(SimulationFormState::Ready);
}

// With running false the requested cycle is not repeated, and stepOnce makes it report Ready. A
// step is one cycle's worth of moves, 101 at speed 0.5, not a single move.
void onStep(SimulationRunState& state, SimulationControlTarget& target)
{
    if (state.finished.load())
        restartRun(state, target);
    state.fastForward.store(false);
    state.running.store(false);
    state.stepOnce.store(true);
    target.requestCalculate();
}

void onFastForward(SimulationRunState& state, SimulationControlTarget& target)
{
    state.fastForward.store(true);
    state.running.store(true);
    state.stepOnce.store(false);
    target.requestCalculate();
    target.showState(SimulationFormState::FastForward);
}

void onRestart(SimulationRunState& state, SimulationControlTarget& target)
{
    restartRun(state, target);
}

// Toggles between playing and pausing. An ended run stays as it is, whereas Start would restart
// it. Pausing leaves fastForward set; play clears it when Space is pressed again.
void onSpace(SimulationRunState& state, SimulationControlTarget& target)
{
    if (state.running.load()) {
        state.running.store(false);
        target.showState(SimulationFormState::Ready);
        return;
    }
    if (state.finished.load())
        return;
    play(state);
    target.requestCalculate();
    target.showState(SimulationFormState::Running);
}

} // namespace simplay
