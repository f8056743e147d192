#pragma once
// The playback of a cutting simulation apart from its widgets and threads: the run state that the
// GUI thread and the calculation loop share, the cycle that loop runs, and what each control of the
// simulation form does to the run. The Simulate command wires them to the manager, the form and
// two task loops; tests wire them to fakes and a clock of their own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// Every field is read and written without a lock by the GUI thread and the calculation loop, so
// every field is atomic; the cycle reads speed once.
struct SimulationRunState
{
    static constexpr int kFrameIntervalMs = 30;
    static constexpr int kFastForwardMoves = 2000;
    static constexpr int kMovesPerSpeed = 200;
    // Above this speed fraction cycles follow each other without a pause.
    static constexpr double kNoPauseSpeed = 0.9;

    explicit SimulationRunState(double speedFraction);
    SimulationRunState(const SimulationRunState&) = delete;
    SimulationRunState& operator=(const SimulationRunState&) = delete;

    // int(speed × 200 + 1): one move at speed 0, 201 at full speed.
    static int movesFor(double speed);
    // The speed slider moved: speed and moves per cycle follow it.
    void setSpeed(double fraction);

    std::atomic<double> speed;
    std::atomic<int> movesPerCycle;
    std::atomic<int> frameIntervalMs{kFrameIntervalMs};
    // The cycle under way was asked for by the step button.
    std::atomic<bool> stepOnce{false};
    // Every move of the run has been simulated.
    std::atomic<bool> finished{false};
    // Cycles simulate 2000 moves and never pause.
    std::atomic<bool> fastForward{false};
    // The calculation loop runs the cycle again after each one.
    std::atomic<bool> running{false};
    // Counts the restarts: what a cycle sent the form before a restart is stale when it arrives.
    std::atomic<unsigned> epoch{0};
    // Held by a cycle from its first move to its last message, and by a restart, so a restart
    // never lands inside a cycle; never held while a cycle pauses.
    std::mutex cycleMutex;
};

// The form states of the playback buttons.
enum class SimulationFormState
{
    Stopped,
    Running,
    Ready,
    Paused, // the run has reached its end
    FastForward
};

// What the cycle drives; called on the calculation loop's thread.
class SimulationCycleTarget
{
public:
    virtual ~SimulationCycleTarget() = default;
    virtual void step(int moves) = 0;
    virtual bool isFinished() = 0;
    virtual double progress() = 0;
    virtual void requestRender() = 0;
    // Messages for the form, queued to its thread; EPOCH is the run's count of restarts when sent.
    virtual void postProgress(unsigned epoch, double fraction) = 0;
    // The finished state and the volumes button.
    virtual void postFinished(unsigned epoch) = 0;
    virtual void postReady(unsigned epoch) = 0;
};

// What the form's controls drive; called on the GUI thread.
class SimulationControlTarget
{
public:
    virtual ~SimulationControlTarget() = default;
    // Fresh stock; never while the manager publishes.
    virtual void restartStock() = 0;
    virtual void requestCalculate() = 0;
    virtual void requestRender() = 0;
    virtual void showState(SimulationFormState state) = 0;
    virtual void setProgress(double fraction) = 0;
    virtual void setVolumesVisible(bool visible) = 0;
};

namespace simplay {

// A steady clock in milliseconds, and a pause of that many milliseconds.
using Clock = std::function<std::int64_t()>;
using Sleeper = std::function<void(int ms)>;

// One cycle of the calculation loop; returns whether the loop is to run it again at once.
bool runCycle(SimulationRunState& state, SimulationCycleTarget& target, const Clock& clock,
              const Sleeper& sleeper);
// The pause after a cycle that took ELAPSED ms: what is left of the frame, at least 1 ms.
int pauseAfter(int frameIntervalMs, std::int64_t elapsedMs);

// Back to fresh stock: stops playing first, then restarts under the cycle lock (waiting for a cycle
// under way) and shows the stopped state with no progress and no volumes button.
void restartRun(SimulationRunState& state, SimulationControlTarget& target);

// The form's signals.
void onStart(SimulationRunState& state, SimulationControlTarget& target);
void onPause(SimulationRunState& state, SimulationControlTarget& target);
void onStep(SimulationRunState& state, SimulationControlTarget& target);
void onFastForward(SimulationRunState& state, SimulationControlTarget& target);
void onRestart(SimulationRunState& state, SimulationControlTarget& target);
void onSpace(SimulationRunState& state, SimulationControlTarget& target);

} // namespace simplay
