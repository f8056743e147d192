/*
 * Revolves a vector's profile into a relief component and shows the result live in the document
 * while a pane is open. doRunCommand builds the working component, either from the first selected
 * vector or as a clone of the one named by the parameter, then waits for the pane to be destroyed.
 * The pane's handlers change only that working copy and ask makePreview to swap it in as an
 * executed undo action. When the pane is gone, the last such action goes onto the undo stack.
 */
#include "commands/model/CmdModelSpin.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/ParamDimension.h"
#include "panes/SimulationVisibility.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/RevolveShape.h"
#include "undo/undo_action.h"
#include "widgets/QuiBuilder.h"

#include "cad2d/ElementGeometry.h"
#include "cad2d/path.h"

#include "base/threads/progress.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

CmdModelSpin theCmdModelSpin;

// Combine mode by list position. Mode 4 has no entry, so the fifth entry, Equal, gives 5.
constexpr int kMergeModes[] = {0, 1, 2, 3, 5};
constexpr double kFlattenTolerance = 0.001;

// One run's state, shared by the pane's handlers.
struct SpinRun
{
    SpinRun(std::shared_ptr<const ExpressionContext> context, double offset)
        : baseHeight(std::move(context), 2, offset)
    {}

    CADDoc* doc = nullptr;
    QPointer<qvArtDoc> model;
    bool edit = false;
    // The copy the next preview puts into the document.
    std::shared_ptr<RevolveShape> working;
    // The entry of the preview in the document now.
    UndoActionPtr preview;
    QString name;
    Param::Dimension baseHeight;
};

// Renders the working copy, takes back the previous preview and executes a new action for the
// copy. Undoing first keeps one preview at most in the document, so a single entry covers the
// whole run.
void makePreview(SpinRun& run)
{
    if (!run.model || !run.working)
        return;
    qvArtDoc& model = *run.model;
    run.working->renderRelief(model, std::make_shared<vx::progress>());
    if (run.preview && run.preview->alreadyExecuted())
        run.preview->undo(run.doc);
    run.preview.reset();

    // The action can stay on the undo stack after the run, so it holds the model weakly and does
    // nothing once that is gone.
    const QPointer<qvArtDoc> target = run.model;
    const std::shared_ptr<art::Component> after = run.working;
    if (run.edit) {
        // Looked up after the earlier preview was undone, so this is the component as it stood
        // before the run, not the last preview.
        const std::shared_ptr<art::Component> before =
            model.findComponent(QString::fromStdString(after->id()));
        run.preview = CreateUndoRedoBool(
            QStringLiteral("Edit 3D Component"),
            [target, after](CADDoc*) {
                if (target)
                    target->updateComponent(after);
                return true;
            },
            [target, before](CADDoc*) {
                if (target && before)
                    target->updateComponent(before);
                return true;
            });
    } else {
        run.preview = CreateUndoRedoBool(
            QStringLiteral("Create 3D Component"),
            [target, after](CADDoc*) {
                if (target)
                    target->addComponent(after, true);
                return true;
            },
            [target, after](CADDoc*) {
                if (target)
                    target->removeComponent(QString::fromStdString(after->id()), true);
                return true;
            });
    }
    run.preview->redo(run.doc);
    model.rebuildCompositeModel();
    // Later edits change a copy, never the component in the document.
    run.working = run.working->clone();
}

// Asks for a preview on the next pass of the event loop, unless the pane is gone by then.
void schedulePreview(const std::shared_ptr<SpinRun>& run, QObject* pane)
{
    // A zero timer lets the combo or line edit handler return before the relief is rendered; the
    // lambda's copy of the pointer keeps the run alive.
    QTimer::singleShot(0, pane, [run] { makePreview(*run); });
}

} // namespace

CmdModelSpin::CmdModelSpin() : CadCommandEx(UndoBlocked) {}

CmdModelSpin::~CmdModelSpin() = default;

// Entry 3 gives mode 3 and entry 4 gives 5; an index outside 0 to 4, such as the -1 of an empty
// selection, gives 0.
int CmdModelSpin::modeOfMergeEntry(int entry)
{
    return entry >= 0 && entry < 5 ? kMergeModes[entry] : 0;
}

// The way back: mode 5 shows entry 4, and mode 4 falls to entry 0.
int CmdModelSpin::mergeEntryOfMode(int mode)
{
    switch (mode) {
    case 1:
    case 2:
    case 3:
        return mode;
    case 5:
        return 4;
    default:
        return 0;
    }
}

// The signal deletes the pane, which ends the wait in doRunCommand; the code after the wait still
// runs, so a preview made by then is pushed.
void CmdModelSpin::forceEnd()
{
    if (isRunning())
        emit endNow();
}

// Same call as Done, so Escape keeps the last preview instead of taking it back.
bool CmdModelSpin::onEscapePressed()
{
    if (CommandWindow* w = window())
        w->releasePane(this);
    return true;
}

CommandResult CmdModelSpin::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    const std::shared_ptr<qvArtDoc> model = doc ? doc->artDoc() : nullptr;
    if (!window || !model)
        return CommandResult::error("There is no model to add to.");
    const QVector<std::shared_ptr<DocElementEx>> selection = doc->selectedElements();

    auto run = std::make_shared<SpinRun>(doc->expressionContext(), 0.0);
    run->doc = doc;
    run->model = model.get();
    // A parameter means an edit of that component, and the selection is then ignored.
    run->edit = !context.parameters.isEmpty();
    if (run->edit) {
        const std::shared_ptr<art::Component> found = model->findComponent(context.parameters.first());
        if (!found)
            return CommandResult::error("Component not found for editing");
        const auto revolved = std::dynamic_pointer_cast<RevolveShape>(found);
        if (!revolved)
            return CommandResult::error("Component is not a spun shape");
        // Cloned so that the handlers do not change the component the document holds.
        run->working = revolved->clone();
    } else {
        if (selection.isEmpty())
            return CommandResult::error("No vectors were selected.");
        const ElementGeometryPtr geometry = selection.first()->geometry();
        // Only the first path of the first selected vector is used, flattened to points; fewer
        // than two points give no line to revolve.
        CPolyline2d profile = geometry ? geometry->firstPath().toPolyline(kFlattenTolerance) : CPolyline2d();
        if (profile.GetPoints().size() < 2)
            return CommandResult::error("The selected vector has no profile to spin.");
        run->working = std::make_shared<RevolveShape>();
        run->working->setProfileFromPolyline(profile);
    }
    run->name = QString::fromStdString(run->working->name());
    run->baseHeight.setValue(run->working->offset());
    const bool metric = doc->displayMM();

    auto* pane = new QWidget(window->widget());
    QuiBuilder builder(pane);
    QuiBox column = QuiBuilder::beginVBox(builder);
    column.setSpacing(50);
    QuiBuilder::addTitle(column, QStringLiteral("Spin Vector"));

    QuiGroup shape(column, 2, QStringLiteral("Shape Parameters"));
    shape.setSpacing(10);
    QuiLabel(shape, QStringLiteral("Rotation Type"));
    QuiCombo(shape, {QStringLiteral("Spin (Z)"), QStringLiteral("Turn(X)")})
        .setCurrentIndex(run->working->settings().spin ? 0 : 1)
        .onChanged([run, pane](int& index) {
            RevolveShape::Settings settings = run->working->settings();
            settings.spin = index == 0;
            run->working->setProfile(settings);
            schedulePreview(run, pane);
        });

    QuiGroup component(column, 3, QStringLiteral("Component Parameters"));
    component.setSpacing(10);
    QuiLabel(component, QStringLiteral("Name"));
    QuiLineEdit(component).setText(run->name).onEditingFinished([run](QString& text) {
        // Reaches the document with the next preview.
        run->name = text;
        run->working->setName(text.toStdString());
    });
    component.skipCell();
    QuiLabel(component, QStringLiteral("Merge Type"));
    QuiCombo(component, {QStringLiteral("Add"), QStringLiteral("Subtract"), QStringLiteral("Min"),
                         QStringLiteral("Max"), QStringLiteral("Equal")})
        .setCurrentIndex(mergeEntryOfMode(run->working->mode()))
        .onChanged([run, pane](int& index) {
            const int mode = modeOfMergeEntry(index);
            if (mode == run->working->mode())
                return;
            run->working->setMode(mode);
            schedulePreview(run, pane);
        });
    component.skipCell();
    QuiLabel(component, QStringLiteral("Base height"));
    QuiLineEdit base(component);
    // The text is rewritten from baseHeight in either case, so the field shows the stored value;
    // text that does not parse starts no preview.
    base.setText(run->baseHeight.toString()).onEditingFinished([run, pane](QString& text) {
        if (run->baseHeight.fromString(text)) {
            run->working->setOffset(run->baseHeight.value());
            schedulePreview(run, pane);
        }
        text = run->baseHeight.toString();
    });
    if (base.widget)
        installDimensionFilter(base.widget, doc->expressionContext(), metric);
    QuiLabel(component, metric ? QStringLiteral("mm") : QStringLiteral("in"));

    QuiBuilder::onClicked(QuiBuilder::addButton(column, QStringLiteral("Toggle 3D View")),
                          [window] { window->setSimulationVisible(!windowSimulationVisible(window)); });
    QuiBox buttons = QuiBuilder::beginHBox(column);
    QuiBuilder::onClicked(QuiBuilder::addButton(buttons, QStringLiteral("Apply")),
                          [run] { makePreview(*run); });
    // Makes no preview of its own; what was last previewed is what stays.
    QuiBuilder::onClicked(QuiBuilder::addButton(buttons, QStringLiteral("Done")),
                          [this, window] { window->releasePane(this); });

    connect(this, &CmdModelSpin::endNow, pane, &QObject::deleteLater);
    // No preview exists yet at this point, so the pane is all that has to be removed.
    if (!window->dockPane(pane, this)) {
        delete pane;
        return CommandResult::error("The spin pane could not be shown.");
    }
    // A new component is shown at once. An edit starts without a preview, so closing the pane
    // untouched leaves no undo entry.
    if (!run->edit)
        makePreview(*run);
    waitForDestroyed(pane);

    // Already applied: pushing it does not run it again.
    if (run->preview)
        doc->pushUndo(run->preview);
    window->setSimulationVisible(false);
    window->releasePane(this);
    return CommandResult::success();
}
