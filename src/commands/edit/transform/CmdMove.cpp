/*
 * Moves the selection by giving its elements translated geometries, either from typed coordinates
 * or by dragging. loadData rereads the selection, fits the frame to it and writes the position of
 * the chosen anchor into the form; applying compares the form's position with that anchor and
 * pushes the difference as one undo entry. A drag instead changes the elements directly, working
 * from the geometries stored at its start, and endLiveDrag records the result.
 */
#include "commands/edit/transform/CmdMove.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/BoundsItem.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "forms/transform/MoveForm.h"

#include "cad2d/ElementGeometry.h"

CmdMove::CmdMove() = default;

CmdMove::~CmdMove() = default;

// With y pointing up, the top edge is y + height: for a rectangle at (10, 20) sized 30 by 40, the
// centre is (25, 40) and the top left (10, 60). Any code not listed gives the bottom left corner.
QPointF CmdMove::anchorPoint(const QRectF& r, int anchor)
{
    switch (anchor) {
    case MoveForm::Centre:
        return {r.x() + r.width() / 2, r.y() + r.height() / 2};
    case MoveForm::TopLeft:
        return {r.x(), r.y() + r.height()};
    case MoveForm::TopRight:
        return {r.x() + r.width(), r.y() + r.height()};
    case MoveForm::BottomRight:
        return {r.x() + r.width(), r.y()};
    default:
        return {r.x(), r.y()};
    }
}

MoveForm* CmdMove::moveForm() const
{
    return qobject_cast<MoveForm*>(m_form.data());
}

CommandResult CmdMove::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    const TransformElementList selection = doc ? doc->selectedElements() : TransformElementList();
    if (selection.isEmpty())
        return CommandResult::error("No vectors were selected");
    beginRun(window, doc, selection, false);
    auto* form = new MoveForm(window ? window->widget() : nullptr, doc);
    form->metric = doc->displayMM();
    form->anchor = MoveForm::BottomLeft;
    connect(form, &MoveForm::apply, this, &CmdMove::onDialogApplyButton);
    connect(form, &MoveForm::done, this, &CmdMove::cleanUp);
    // Choosing another anchor reloads the form, so coordinates typed but not applied are replaced
    // by the new anchor's position.
    connect(form, &MoveForm::anchorChanged, this, &CmdMove::loadData);
    return runDocked(form, [this] { loadData(); });
}

void CmdMove::loadData()
{
    // readSelection ends the run when nothing is selected any more, so nothing of the run may be
    // used after it returns false.
    if (!isRunning() || !readSelection())
        return;
    const QRectF rect = boundingRectOf(m_selection);
    if (BoundsItem* f = frame())
        f->setCentre(rect.center());
    showFrame(rect);
    if (MoveForm* form = moveForm()) {
        const QPointF p = anchorPoint(rect, form->anchor);
        form->x = p.x();
        form->y = p.y();
        form->showPosition();
    }
}

void CmdMove::onDialogApplyButton()
{
    MoveForm* form = moveForm();
    if (!isRunning() || !form || !readSelection())
        return;
    // The bounds are taken afresh, so the offset fits where the selection is now. With the anchor
    // at (10, 20) and (15, 20) typed, dx is 5 and dy is 0.
    const QPointF p = anchorPoint(boundingRectOf(m_selection), form->anchor);
    const double dx = form->x - p.x(), dy = form->y - p.y();
    std::vector<GeometryReplacement> replacements;
    replacements.reserve(static_cast<std::size_t>(m_selection.size()));
    for (const auto& element : m_selection) {
        const ElementGeometryPtr g = element->geometry();
        if (g)
            replacements.emplace_back(element, g, g->translated(dx, dy));
    }
    // A move by nothing is recorded too: the user asked for it.
    m_doc->pushUndo(createReplaceGeometryAction(replacements));
    loadData();
}

std::shared_ptr<DragTarget> CmdMove::handleBeginDrag(CADMouseEvent event)
{
    if (!m_doc || !frame())
        return nullptr;
    // A side's middle handle keeps the other axis still; anywhere else moves freely.
    const QPointF axes = frame()->scaleAxesAt(event.snapX, event.snapY);
    beginLiveDrag(QPointF(event.snapX, event.snapY));
    return std::make_shared<DragTargetFn>(
        [this, axes](CADMouseEvent e) {
            if (!m_doc)
                return;
            // The offset is measured from the start of the drag and applied to the originals, so
            // events do not add up: from x = 10, pointers at 14 and then 17 give 4 and then 7. An
            // axis factor of 0 holds that coordinate still.
            const double dx = (e.snapX - m_dragStart.x()) * axes.x();
            const double dy = (e.snapY - m_dragStart.y()) * axes.y();
            setGeometriesFrom(m_selection, m_originals,
                              [dx, dy](const ElementGeometryPtr& g) { return g->translated(dx, dy); });
        },
        [this](CADMouseEvent) { endLiveDrag(); });
}

namespace {

CmdMove theCmdMove;

} // namespace
