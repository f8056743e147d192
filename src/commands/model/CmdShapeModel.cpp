/*
 * Builds a relief shape from the selected vectors, or edits a component already in the model,
 * through a docked pane. doRunCommand prepares a Run with the component to work on, fills the pane
 * and waits until it is destroyed. Each apply signal copies the pane's values, renders on a worker
 * thread and then updates the model; m_applying keeps a second apply out and postpones an end
 * asked for meanwhile. After the wait all applies become one undo entry, or are taken back if the
 * framework ended the run.
 */
#include "commands/model/CmdShapeModel.h"

#include "commands/model/ComponentCopy.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "panes/ModelShapePane.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/VectorShape.h"
#include "simulation/SimulationWidget.h"
#include "undo/undo_action.h"

#include "geom/polyline/Polyline2d.h"

#include "base/threads/progress.h"

#include <atomic>
#include <vector>

namespace {

CmdShapeModel theCmdShapeModel;

// The 3D view's material for relief components.
constexpr int kModelMaterial = 3;

} // namespace

struct CmdShapeModel::Run
{
    bool edit = false;
    // Apply changes the working component; the starting one is what undo of an edit puts back.
    std::shared_ptr<art::Component> working;
    std::shared_ptr<art::Component> starting;
    // The working component again when it is a VectorShape, otherwise null: then nothing is
    // rendered and only name, merge type and base height change.
    std::shared_ptr<VectorShape> shape;
    QPointer<qvArtDoc> model;
    bool applied = false;
};

CmdShapeModel::CmdShapeModel() : CadCommandEx(UndoBlocked) {}

CmdShapeModel::~CmdShapeModel() = default;

ModelShapePane* CmdShapeModel::pane() const
{
    return m_pane;
}

// A plain copy lets the worker read the values without touching the pane's widgets.
CmdShapeModel::Values CmdShapeModel::valuesOf(const ModelShapePane& pane)
{
    Values v;
    v.shape = pane.shape;
    v.heightLimit = pane.heightLimit;
    v.angle = pane.angle;
    v.height = pane.height;
    v.name = pane.name;
    v.mergeType = pane.mergeType;
    v.baseHeight = pane.baseHeight;
    return v;
}

void CmdShapeModel::renderShape(VectorShape& shape, qvArtDoc& model, const Values& values)
{
    VectorShape::Settings settings;
    settings.shapeType = values.shape;
    settings.heightLimit = values.heightLimit;
    settings.angle = values.angle;
    settings.height = values.height;
    shape.setSettings(settings);
    shape.renderRelief(model, std::make_shared<vx::progress>());
}

// applyNow calls this after the render, on the thread that asked for it, so the model is told of a
// change only when the relief is finished.
void CmdShapeModel::updateComponent(const std::shared_ptr<art::Component>& component, qvArtDoc& model,
                                    const Values& values)
{
    component->setOffset(values.baseHeight);
    component->setMode(values.mergeType);
    component->setName(values.name.toStdString());
    model.updateComponent(component);
}

void CmdShapeModel::forceEnd()
{
    if (isRunning())
        endRun();
}

// Leaves the ending to the pane's finish; Escape below goes straight to endRun and asks for no
// apply.
bool CmdShapeModel::onEnterPressed()
{
    return keyTaken(m_pane, [this] { m_pane->finish(); });
}

bool CmdShapeModel::onEscapePressed()
{
    return keyTaken(m_pane, [this] { endRun(); });
}

void CmdShapeModel::onDialogDoneButton()
{
    endRun();
}

// Puts the view back to normal and releases the pane, which ends the wait in doRunCommand. A
// second call finds m_pane null and does not release the pane again. m_window stays set for
// doRunCommand to clear.
void CmdShapeModel::endRun()
{
    // While the worker renders, only a note is left; apply calls back here once applyNow has
    // returned, so the pane is not taken away under it.
    if (m_applying) {
        m_endAfterApply = true;
        return;
    }
    if (m_window) {
        if (CADView* view = m_window->view()) {
            view->disconnect(this);
            view->guiNormal();
        }
        if (m_pane)
            m_window->releasePane(this);
    }
    m_doc = nullptr;
    m_pane = nullptr;
}

void CmdShapeModel::onDialogDestroyed()
{
    m_pane = nullptr;
}

void CmdShapeModel::onShow3d(bool visible)
{
    if (!m_window)
        return;
    if (!visible) {
        m_window->setSimulationVisible(false);
        return;
    }
    sim::SimulationWidget* view = m_window->simulationWidget();
    if (view) {
        view->setMaterialIndex(kModelMaterial);
        view->showModelData();
    }
    m_window->setSimulationVisible(true);
    if (view) {
        view->fitToWindow();
        // The relief's mesh reaches the view by a queued call, after this; fit again once it has.
        QMetaObject::invokeMethod(view, "fitToWindow", Qt::QueuedConnection);
    }
}

// Refuses a second apply while one is running, as both would render the same shape. An end asked
// for during the render is carried out at the bottom.
void CmdShapeModel::apply(const std::shared_ptr<Run>& run, ModelShapePane* pane)
{
    if (!run->model || !pane || m_applying)
        return;
    m_applying = true;
    applyNow(run, *pane);
    m_applying = false;
    if (m_endAfterApply) {
        m_endAfterApply = false;
        endRun();
    }
}

void CmdShapeModel::applyNow(const std::shared_ptr<Run>& run, const ModelShapePane& pane)
{
    // Read once up front; changes made in the pane during the render wait for the next apply.
    const Values values = valuesOf(pane);
    qvArtDoc* model = run->model;
    const std::shared_ptr<VectorShape> shape = run->shape;
    // The hand-back from the worker is made visible to ThreadSanitizer, which cannot see the
    // framework's wait for the thread (it goes through Qt, which is not instrumented): the worker
    // publishes its end through an atomic, and the job it reads lives here until that is read.
    std::atomic<bool> rendered{false};
    const auto job = [&shape, model, &values, &rendered] {
        // A component without shape parameters skips the render but still reports its end, so the
        // update below goes ahead.
        if (shape)
            renderShape(*shape, *model, values);
        rendered.store(true, std::memory_order_release);
    };
    try {
        runInBackground([&job] { job(); }, "Rebuilding Component");
        // The job did not reach its end, so the model is not updated.
        if (!rendered.load(std::memory_order_acquire))
            return;
    } catch (const program_end_exception&) {
        // The wait of the run ends with the program as well.
        return;
    } catch (const std::exception& e) {
        // A failed render is reported and returns before updateComponent, with the pane left open
        // for other values.
        if (m_window)
            m_window->messageBoxError(QStringLiteral("Error"), QString::fromStdString(e.what()), nullptr);
        return;
    }
    if (!run->model)
        return;
    updateComponent(run->working, *run->model, values);
    run->applied = true;
}

CommandResult CmdShapeModel::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    const std::shared_ptr<qvArtDoc> model = doc ? doc->artDoc() : nullptr;
    if (!window || !model)
        return CommandResult::error("There is no model to shape.");

    auto run = std::make_shared<Run>();
    run->model = model.get();
    run->edit = !context.parameters.isEmpty();
    if (run->edit) {
        const QString key = context.parameters.first();
        std::shared_ptr<art::Component> found = model->findComponent(key);
        bool isIndex = false;
        // The parameter is tried as a key first and as an index after that: "3" gives the
        // component found under that key, else component 3.
        const int index = key.toInt(&isIndex);
        if (!found && isIndex)
            found = model->component(index);
        if (!found)
            return CommandResult::error("Component not found for editing");
        run->starting = found;
        // Every kind is edited as a copy, so that undo can put the untouched original back.
        run->working = copyComponent(found);
        if (!run->working)
            run->working = found;
        run->shape = std::dynamic_pointer_cast<VectorShape>(run->working);
    } else {
        std::vector<CPolyline2d> outlines;
        selectedGeometry(doc, outlines);
        if (outlines.empty())
            return CommandResult::error("No vectors selected.");
        run->shape = std::make_shared<VectorShape>();
        run->shape->setGeometry(outlines);
        run->working = run->shape;
        // In the model before the pane opens, so each apply is an update in both cases; if docking
        // fails it has to come out again.
        model->addComponent(run->working, false);
    }

    m_window = window;
    m_doc = doc;
    auto* pane = new ModelShapePane(nullptr, window);
    m_pane = pane;
    pane->metric = doc->displayMM();
    if (run->shape) {
        const VectorShape::Settings& s = run->shape->settings();
        pane->shape = s.shapeType;
        pane->angle = s.angle;
        pane->heightLimit = s.heightLimit;
        pane->height = s.height;
    } else {
        pane->hideShapeParameters();
    }
    pane->name = QString::fromStdString(run->working->name());
    pane->mergeType = run->working->mode();
    pane->baseHeight = run->working->offset();
    pane->setParameters();
    // A new shape counts as changed, so that Done renders it; an edit starts unchanged.
    if (run->edit)
        pane->clearChanged();

    connect(pane, &QObject::destroyed, this, &CmdShapeModel::onDialogDestroyed);
    connect(pane, &ModelShapePane::show3d, this, &CmdShapeModel::onShow3d);
    connect(pane, &ModelShapePane::apply, this, [this, run](ModelShapePane* p) { apply(run, p); });
    // Done deletes the pane without calling endRun, so the cleanup for this way out is at the end
    // of doRunCommand.
    connect(pane, &ModelShapePane::done, pane, &QObject::deleteLater);
    if (!window->dockPane(pane, this)) {
        delete pane;
        // An edit has not touched the model yet, so only a new component is removed. Deleting the
        // pane has already cleared m_pane through onDialogDestroyed.
        if (!run->edit)
            model->removeComponent(QString::fromStdString(run->working->id()), false);
        m_window = nullptr;
        m_doc = nullptr;
        return CommandResult::error("The shape pane could not be shown.");
    }
    waitForDestroyed(pane);

    // Weak, because the undo entry can outlive the model.
    const QPointer<qvArtDoc> target = model.get();
    const std::shared_ptr<art::Component> working = run->working;
    UndoActionPtr entry;
    if (run->edit) {
        const std::shared_ptr<art::Component> starting = run->starting;
        // The applies all changed the one working component, so this entry holds their final state
        // and is pushed without running.
        entry = CreateUndoRedoAlreadyExecuted(
            QStringLiteral("Edit Shape Component"),
            [target, working](CADDoc*) {
                if (target)
                    target->updateComponent(working);
                return true;
            },
            [target, starting](CADDoc*) {
                if (target)
                    target->updateComponent(starting);
                return true;
            });
    } else {
        entry = CreateUndoRedoAlreadyExecuted(
            QStringLiteral("Create Shape Component"),
            [target, working](CADDoc*) {
                if (target)
                    target->addComponent(working, true);
                return true;
            },
            [target, working](CADDoc*) {
                if (target)
                    target->removeComponent(QString::fromStdString(working->id()), true);
                return true;
            });
    }
    // Ended by the framework (all commands end): the run is taken back and leaves no entry.
    if (endRequested())
        entry->undo(doc);
    else
        doc->pushUndo(entry);

    window->setSimulationVisible(false);
    model->onComponentsChanged();
    // endRun needs the window to restore the view, even if an earlier endRun has done so; the
    // pointer is cleared only after it.
    m_window = window;
    endRun();
    m_window = nullptr;
    return CommandResult::success();
}
