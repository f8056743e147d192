/*
 * Runs one simulation inside a single blocking call. The moves are built first; then the playback
 * state, the session and the form are tied together by connections that hang on one local object.
 * The order of the locals matters: on the way out the connections go first, then the session with
 * its loops, then the state, and the manager last. The form's buttons go to the simplay functions,
 * which change the state and ask the session for work, while the loops use the manager in the
 * background. A process-wide factory can replace the way the manager reaches the document.
 */
#include "commands/toolpaths/simulation/CmdSimulate.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "canvas/CommandWindow.h"
#include "commands/toolpaths/simulation/SimulationPlayback.h"
#include "commands/toolpaths/simulation/SimulationSession.h"
#include "dialogs/DialogRunner.h"
#include "dialogs/toolpaths/ToolpathVolumeDialog.h"
#include "docfile/DocWriters.h"
#include "document/CADDoc.h"
#include "forms/SimulateForm.h"
#include "simulation/SimulationWidget.h"
#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolpathManager.h"
#include "widgets/ExecWithProgress.h"

#include <QEventLoop>
#include <QPointer>

#include <atomic>
#include <exception>
#include <memory>
#include <string>

namespace {

CmdSimulate theCmdSimulate;

// Built on first use, so it also exists for a caller that runs during static initialization.
CmdSimulate::HooksFactory& hooksFactory()
{
    static CmdSimulate::HooksFactory factory;
    return factory;
}

// Deletes the manager later on every way out, after the session (declared after it) has stopped
// the loops that use it.
class ManagerRelease
{
public:
    explicit ManagerRelease(sim::SimulationManager* manager) : m_manager(manager) {}
    ~ManagerRelease() { m_manager->deleteLater(); }
    ManagerRelease(const ManagerRelease&) = delete;
    ManagerRelease& operator=(const ManagerRelease&) = delete;

private:
    sim::SimulationManager* const m_manager;
};

void showVolumes(CadCommandEx& command, CommandWindow* window, sim::SimulationManager& manager)
{
    std::vector<ToolpathVolume> rows;
    for (const auto& [name, volume] : manager.volumes())
        rows.push_back({name, volume});
    // On the heap: the window deletes its children when it closes while the dialog is up.
    QPointer<ToolpathVolumeDialog> dialog = new ToolpathVolumeDialog(window->widget());
    // Without this the modal call could hold the command's stack while the program tries to end.
    QObject::connect(&command, &CadCommandEx::programEnding, dialog.data(), &QDialog::close);
    dialog->setToolpaths(rows);
    dialogrunner::runModal(dialog);
    // If the window has already deleted the dialog, the pointer is null here and the delete does
    // nothing.
    delete dialog.data();
}

} // namespace

CmdSimulate::CmdSimulate() : CadCommandEx(UndoBlocked) {}

// Only emits the signal; doRunCommand turns it into the end of its wait. Between runs none of its
// connections remain, so the signal then ends nothing.
bool CmdSimulate::onEscapePressed()
{
    emit cancelPressed();
    return true;
}

// Both hooks cast the document first. For null or another kind of document the writer answers
// false and the stock is a default-constructed box.
sim::SimulationHooks CmdSimulate::documentHooks()
{
    sim::SimulationHooks hooks;
    hooks.writeMoves = [](ToolpathDocument* doc, bool ignoreTileOffset, COutput* sink,
                          std::shared_ptr<vx::progress> progress) {
        auto* cad = dynamic_cast<CADDoc*>(doc);
        return cad && DocWriters::writeFile(cad, ignoreTileOffset, sink, progress);
    };
    hooks.stockBox = [](ToolpathDocument* doc) {
        auto* cad = dynamic_cast<CADDoc*>(doc);
        return cad ? cad->stockBox() : vx::Bounds();
    };
    return hooks;
}

CmdSimulate::HooksFactory CmdSimulate::setHooksFactory(HooksFactory factory)
{
    HooksFactory previous = std::move(hooksFactory());
    hooksFactory() = std::move(factory);
    return previous;
}

// A null document skips the busy check and is refused as having no toolpath. A null window only
// suppresses the box; the answer is still false.
bool CmdSimulate::checkToolpathsReady(CommandWindow* window, CADDoc* doc)
{
    const auto refuse = [window](const char* title, const char* text) {
        if (window)
            window->messageBoxError(QString::fromUtf8(title), QString::fromUtf8(text), nullptr);
        return false;
    };
    const char* const empty = "Empty Simulation";
    ToolpathManager* toolpaths = doc ? &doc->toolpathManager() : nullptr;
    if (toolpaths && toolpaths->isCalculating())
        return refuse("Toolpaths Busy", "Please wait for toolpaths to finish calculating.");
    if (!toolpaths || toolpaths->toolpathCount() == 0)
        return refuse(empty, "There are no valid toolpaths in this file.  Please create at least one "
                             "toolpath before simulating the output.");
    // One toolpath with machining time is enough: with times 0, 0 and 12.5 the third lets the run
    // start. Null entries are passed over.
    for (int i = 0; i < toolpaths->toolpathCount(); ++i) {
        const IToolpath::Ptr toolpath = toolpaths->toolpathAt(i);
        if (toolpath && toolpath->machiningTime() > 0)
            return true;
    }
    return refuse(empty, "The toolpaths in this file are empty.  Please update your toolpath settings "
                         "before simulating.");
}

CommandResult CmdSimulate::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    // A refusal has already shown its box, so the command does not report an error on top of it.
    if (!window || !checkToolpathsReady(window, doc))
        return CommandResult::success();

    const HooksFactory& factory = hooksFactory();
    auto* manager = new sim::SimulationManager(this, doc, factory ? factory() : documentHooks());
    const ManagerRelease releaseManager(manager);
    sim::SimulationWidget* view = window->simulationWidget();
    // The view may be missing; the run then goes on without it. A signal emitted on a loop's
    // thread reaches the view as a queued call on the view's own thread.
    if (view) {
        connect(manager, &sim::SimulationManager::dataReady, view,
                &sim::SimulationWidget::simulationRenderDataReady);
        connect(manager, &sim::SimulationManager::cutterLocation, view,
                &sim::SimulationWidget::simulationCutterLocation);
    }

    // Tells whether moves came out, which is a different question from whether the progress dialog
    // ran to its end.
    std::atomic<bool> built{false};
    const bool completed = qtutils::ExecWithProgress(
        window->widget(), tr("Building Toolpath Moves..."), [&](std::shared_ptr<vx::progress> progress) {
            try {
                built.store(manager->buildActions(doc, std::move(progress)));
                if (built.load())
                    manager->restart();
            } catch (const std::exception& e) {
                // A toolpath that throws is a build that failed, not a cancel.
                vx::LogError(std::string("Simulate: building the moves failed: ") + e.what());
                // The restart can throw after the flag was set to true, so it is taken back here.
                built.store(false);
            }
        });
    // Tested before the build result, so that a cancelled build is not reported as a failed one.
    if (!completed || isProgramClosing())
        return CommandResult::ended();
    // Played on, an empty run would show untouched stock and report its end.
    if (!built.load())
        return CommandResult::error(kBuildFailed);

    auto* form = new SimulateForm(window->widget(), view);
    // Starts from the speed the form already shows, since the signal connected below reports only
    // later changes.
    SimulationRunState state(form->speedFraction());
    SimulationSession session(state, *manager, form);
    // The context of every connection made below: they go when the run returns, while the form
    // may still wait for its deferred deletion.
    QObject run;
    QEventLoop loop;
    // Quitting a loop that is not yet running has no effect. An end that comes before exec is
    // therefore kept in this flag, which is tested just before the wait.
    bool ended = false;
    const auto endWait = [&ended, &loop] {
        ended = true;
        loop.quit();
    };

    connect(form, &SimulateForm::speedChanged, &run, [&state](double fraction) { state.setSpeed(fraction); });
    session.startLoops();

    // When the form is deleted first, the wait ends and the loops are only asked to stop;
    // stopLoops or the session's destructor waits for them later.
    connect(form, &QObject::destroyed, &run, endWait);
    connect(form, &QObject::destroyed, &run, [&session] { session.stopLoopsAsync(); });
    window->onAboutToClose(&run, [&state, &session, endWait] {
        // A cycle under way must not pause. The calculation is waited for here; a publication
        // under way only reaches the manager, so it ends while the window goes and is waited for
        // before the manager is released.
        state.fastForward.store(true);
        session.stopCalculation();
        session.stopLoopsAsync();
        endWait();
    });
    connect(this, &CmdSimulate::cancelPressed, &run, endWait);
    connect(form, &SimulateForm::done, &run, endWait);
    window->onEndCommands(&run, endWait);

    connect(form, &SimulateForm::spacePressed, &run, [&] { simplay::onSpace(state, session); });
    connect(form, &SimulateForm::restart, &run, [&] { simplay::onRestart(state, session); });
    connect(form, &SimulateForm::start, &run, [&] { simplay::onStart(state, session); });
    connect(form, &SimulateForm::step, &run, [&] { simplay::onStep(state, session); });
    connect(form, &SimulateForm::pause, &run, [&] { simplay::onPause(state, session); });
    connect(form, &SimulateForm::fastForward, &run, [&] { simplay::onFastForward(state, session); });
    connect(form, &SimulateForm::showVolumes, &run, [&] { showVolumes(*this, window, *manager); });

    if (!window->dockPane(form, this)) {
        // The window has said why; a form it does not hold has no place to show.
        delete form;
        // Deleting the form has already asked the loops to stop; the session's destructor waits
        // for them on this return.
        return CommandResult::success();
    }

    // Takes the same path as the form's restart control, so a new run and a reset begin alike.
    simplay::restartRun(state, session);
    window->setSimulationVisible(true);
    if (view)
        view->fitToWindow();

    // Set before the request: a cycle that ends with this flag false is not repeated, so the run
    // would halt after its first cycle.
    state.running.store(true);
    session.requestCalculate();
    session.showState(SimulationFormState::Running);

    if (!ended)
        loop.exec();

    // No cycle or publication is under way after this. The session's destructor makes the same
    // call again.
    session.stopLoops();
    if (isProgramClosing())
        return CommandResult::ended();
    window->setShowDrawing(true);
    window->releasePane(this);
    return CommandResult::success();
}
