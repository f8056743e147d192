#pragma once
// One simulation run's bond between the playback, the manager, the form and the two task loops:
// "Calculate Task" runs the playback cycle on the manager, "Render task" publishes its meshes.
// The cycle's messages reach the form as queued calls, dropped when a restart came in between or
// the form has gone; a restart never overlaps a publication. Destroying the session stops both
// loops, the calculation first, waiting for each. Made and destroyed on the GUI thread.

#include "commands/toolpaths/simulation/SimulationPlayback.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>

class SimulateForm;
namespace sim {
class SimulationManager;
}
namespace vx {
class async_task_loop;
}

class SimulationSession final : public SimulationCycleTarget, public SimulationControlTarget
{
public:
    // FORM may be null (nothing is shown).
    SimulationSession(SimulationRunState& state, sim::SimulationManager& manager, SimulateForm* form);
    ~SimulationSession() override;
    SimulationSession(const SimulationSession&) = delete;
    SimulationSession& operator=(const SimulationSession&) = delete;

    void startLoops();
    // Calculation first; each waited for. Loops once stopped stay stopped.
    void stopLoops();
    // The calculation loop only, waited for.
    void stopCalculation();
    // Asks both to stop without waiting.
    void stopLoopsAsync();

    // The calculation loop's side.
    void step(int moves) override;
    bool isFinished() override;
    double progress() override;
    void requestRender() override;
    void postProgress(unsigned epoch, double fraction) override;
    void postFinished(unsigned epoch) override;
    void postReady(unsigned epoch) override;

    // The GUI thread's side.
    void restartStock() override;
    void requestCalculate() override;
    void showState(SimulationFormState state) override;
    void setProgress(double fraction) override;
    void setVolumesVisible(bool visible) override;

private:
    template <class Apply> void post(unsigned epoch, Apply apply);

    SimulationRunState& m_state;
    sim::SimulationManager& m_manager;
    QPointer<SimulateForm> m_form;
    // Lives on the GUI thread: the context of the cycle's messages, which go with it.
    QObject m_relay;
    // Held around every publication and every restart of the stock.
    std::mutex m_publishMutex;
    // Set before the loops start and released only after both have stopped.
    std::shared_ptr<vx::async_task_loop> m_render;
    std::shared_ptr<vx::async_task_loop> m_calculate;
};
