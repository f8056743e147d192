/*
 * Joins the playback rules to the manager, the form and two threads. The calculation loop runs
 * runCycle with this object as its target, which steps the manager, wakes the render loop and
 * posts messages; the GUI thread calls the control side directly. Until startLoops has run there
 * are no loops, and requests for work are dropped.
 */
#include "commands/toolpaths/simulation/SimulationSession.h"

#include "base/threads/taskloop.h"
#include "forms/SimulateForm.h"
#include "simulation/SimulationManager.h"

#include <chrono>
#include <thread>

namespace {

// Only differences of this value are used, and a steady clock does not jump when the system time
// is changed.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The simulation's pacing: below full speed each cycle waits out the rest of its frame.
void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

SimulationSession::SimulationSession(SimulationRunState& state, sim::SimulationManager& manager,
                                     SimulateForm* form)
    : m_state(state), m_manager(manager), m_form(form)
{}

SimulationSession::~SimulationSession()
{
    // Must finish before the members go, since both loop bodies use them through this.
    stopLoops();
}

void SimulationSession::startLoops()
{
    // The render loop first: the calculation asks it for a mesh after every cycle.
    m_render = vx::async_task_loop::create("Render task", [this] {
        std::lock_guard<std::mutex> lock(m_publishMutex);
        m_manager.publish();
        // One publication for a request; the calculation body instead returns whether it wants
        // another round.
        return false;
    });
    m_calculate = vx::async_task_loop::create(
        "Calculate Task", [this] { return simplay::runCycle(m_state, *this, steadyMs, sleepMs); });
}

// A cycle calls requestRender, so the render loop is stopped only once no cycle can reach it.
void SimulationSession::stopLoops()
{
    if (m_calculate)
        m_calculate->stop();
    if (m_render)
        m_render->stop();
}

void SimulationSession::stopCalculation()
{
    if (m_calculate)
        m_calculate->stop();
}

void SimulationSession::stopLoopsAsync()
{
    if (m_calculate)
        m_calculate->stopAsync();
    if (m_render)
        m_render->stopAsync();
}

void SimulationSession::step(int moves)
{
    m_manager.step(moves);
}

bool SimulationSession::isFinished()
{
    return m_manager.isFinished();
}

double SimulationSession::progress()
{
    return m_manager.progress();
}

void SimulationSession::requestRender()
{
    if (m_render)
        m_render->request();
}

// The epoch is compared when the message is handled, not when it is sent: one sent at epoch 1 and
// handled after a restart raised it to 2 is dropped. With m_relay as context, Qt discards pending
// calls when the session is destroyed, so the captured this is not used afterwards. The form is
// touched only on the GUI thread.
template <class Apply> void SimulationSession::post(unsigned epoch, Apply apply)
{
    QMetaObject::invokeMethod(
        &m_relay,
        [this, epoch, apply] {
            if (epoch == m_state.epoch.load() && m_form)
                apply(*m_form);
        },
        Qt::QueuedConnection);
}

void SimulationSession::postProgress(unsigned epoch, double fraction)
{
    post(epoch, [fraction](SimulateForm& form) { form.setProgress(fraction); });
}

void SimulationSession::postFinished(unsigned epoch)
{
    post(epoch, [](SimulateForm& form) {
        form.showPaused();
        form.setVolumesVisible(true);
    });
}

void SimulationSession::postReady(unsigned epoch)
{
    post(epoch, [](SimulateForm& form) { form.showReady(); });
}

// restartRun calls this with the cycle lock held, so the order is cycle lock, then publish lock.
// The render loop's body takes only the second here, which keeps the two from blocking each other.
void SimulationSession::restartStock()
{
    // The render loop may be meshing the field that the restart rebuilds.
    std::lock_guard<std::mutex> lock(m_publishMutex);
    m_manager.restart();
}

void SimulationSession::requestCalculate()
{
    if (m_calculate)
        m_calculate->request();
}

void SimulationSession::showState(SimulationFormState state)
{
    if (!m_form)
        return;
    switch (state) {
    case SimulationFormState::Stopped:
        m_form->showStopped();
        break;
    case SimulationFormState::Running:
        m_form->showRunning();
        break;
    case SimulationFormState::Ready:
        m_form->showReady();
        break;
    case SimulationFormState::Paused:
        m_form->showPaused();
        break;
    case SimulationFormState::FastForward:
        m_form->showFastForward();
        break;
    }
}

// Called directly on the GUI thread, so it needs no epoch check, unlike postProgress.
void SimulationSession::setProgress(double fraction)
{
    if (m_form)
        m_form->setProgress(fraction);
}

void SimulationSession::setVolumesVisible(bool visible)
{
    if (m_form)
        m_form->setVolumesVisible(visible);
}
