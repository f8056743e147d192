/*
 * Resizes the selection by typed factors about its centre, or by dragging a frame handle about the
 * anchor opposite. Typed factors pass acceptsFactors and become one undo entry built by
 * scaleElements, after which loadData shows the new size. A drag goes through dragFactors, which
 * turns the pointer's position into factors, and applies them to the geometries stored at its
 * start; endLiveDrag then records the outcome.
 */
#include "commands/edit/transform/CmdScale.h"

#include "canvas/CommandWindow.h"
#include "canvas/items/BoundsItem.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "forms/transform/ScaleForm.h"

#include "cad2d/ElementGeometry.h"

#include <cmath>

UndoActionPtr scaleElements(const TransformElementList& elements, double sx, double sy)
{
    // One centre serves all the elements, so their spacing scales along with their sizes.
    const QPointF c = boundingRectOf(elements).center();
    TransformGeometryList before, after;
    before.reserve(static_cast<std::size_t>(elements.size()));
    after.reserve(static_cast<std::size_t>(elements.size()));
    for (const auto& element : elements) {
        const ElementGeometryPtr g = element->geometry();
        // A missing geometry still takes its slot, so index i means the same element in the
        // element list, before and after. The apply step skips such slots.
        before.push_back(g);
        after.push_back(g ? g->scaledXY(sx, sy, c.x(), c.y()) : g);
    }
    // The list is captured by value, so the entry keeps acting on these elements whatever is
    // selected when it runs.
    auto apply = [elements](const TransformGeometryList& geometries) {
        for (int i = 0; i < elements.size(); ++i)
            if (geometries[static_cast<std::size_t>(i)])
                elements[i]->setGeometry(geometries[static_cast<std::size_t>(i)]);
        return true;
    };
    return CreateUndoRedoBool(
        QStringLiteral("Scale"), [apply, after](CADDoc*) { return apply(after); },
        [apply, before](CADDoc*) { return apply(before); });
}

CmdScale::CmdScale() = default;

CmdScale::~CmdScale() = default;

ScaleForm* CmdScale::scaleForm() const
{
    return qobject_cast<ScaleForm*>(m_form.data());
}

bool CmdScale::acceptsFactors(double sx, double sy)
{
    // A ratio to a zero size arrives as inf or NaN, and NaN passes every comparison below.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    // Zero would collapse the shape and a negative factor would flip it.
    if (sx <= 0 || sy <= 0)
        return false;
    return !(sx == 1.0 && sy == 1.0);
}

CommandResult CmdScale::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    const TransformElementList selection = doc ? doc->selectedElements() : TransformElementList();
    // Nothing to scale is no error here: the command just ends.
    if (selection.isEmpty())
        return CommandResult::success();
    beginRun(window, doc, selection, true);
    auto* form = new ScaleForm(window ? window->widget() : nullptr, doc);
    form->metric = doc->displayMM();
    connect(form, &ScaleForm::done, this, &CmdScale::cleanUp);
    connect(form, &ScaleForm::applyScale, this, &CmdScale::onApplyScale);
    return runDocked(form, [this] { loadData(); });
}

void CmdScale::cancelPressed()
{
    if (isRunning())
        cleanUp();
}

void CmdScale::loadData()
{
    if (!isRunning() || !readSelection())
        return;
    const QRectF rect = boundingRectOf(m_selection);
    showFrame(rect);
    if (ScaleForm* form = scaleForm()) {
        form->currentWidth = rect.width();
        form->currentHeight = rect.height();
        // The targets start out equal to the current size, which agrees with the factor 1. After a
        // 40 wide selection is scaled by 1.5, both widths read 60.
        form->targetWidth = rect.width();
        form->targetHeight = rect.height();
        form->scaleFactor = 1.0;
        form->loadData();
        form->setNotChanged();
    }
}

void CmdScale::onApplyScale(double sx, double sy)
{
    // Refused factors return before loadData, so the form keeps what was typed.
    if (!isRunning() || !m_doc || !acceptsFactors(sx, sy))
        return;
    m_selection = m_doc->selectedElements();
    if (!m_selection.isEmpty())
        m_doc->pushUndo(scaleElements(m_selection, sx, sy));
    // Also covers a selection that has become empty: readSelection then ends the run.
    loadData();
}

bool CmdScale::dragFactors(QPointF axes, QPointF a, QPointF start, QPointF p, double& sx, double& sy)
{
    // The pointer kept to the handle's axes.
    const QPointF q((p.x() - start.x()) * axes.x() + start.x(), (p.y() - start.y()) * axes.y() + start.y());
    // The new distance from the anchor over the old one: anchor 0, start 10 and pointer 15 give
    // 1.5. A pointer beyond the anchor, at -5, gives -0.5 and so a flipped shape. Where start and
    // anchor coincide there is no distance to compare, and that axis keeps factor 1.
    auto ratio = [](double anchor, double from, double to) {
        if (anchor == from)
            return 1.0;
        if (anchor == to)
            return kFlatFactor;
        return (anchor - to) / (anchor - from);
    };
    // A side handle moves one axis; on the other, q equals start, so its factor comes out as 1.
    if (!(axes.x() == 1.0 && axes.y() == 1.0)) {
        sx = ratio(a.x(), start.x(), q.x());
        sy = ratio(a.y(), start.y(), q.y());
        return std::isfinite(sx) && std::isfinite(sy);
    }
    // A corner of a flat frame has no proportion to keep: the event changes nothing.
    if (a.x() == start.x() || a.y() == start.y())
        return false;
    const double rx = (a.x() - q.x()) / (a.x() - start.x());
    const double ry = (a.y() - q.y()) / (a.y() - start.y());
    // The pointer flatter, seen from the anchor, than the grabbed corner: the height decides.
    const double s =
        std::abs((a.y() - q.y()) / (a.x() - q.x())) < std::abs((a.y() - start.y()) / (a.x() - start.x()))
            ? ry
            : rx;
    if (!std::isfinite(s))
        return false;
    sx = sy = s;
    return true;
}

std::shared_ptr<DragTarget> CmdScale::handleBeginDrag(CADMouseEvent event)
{
    BoundsItem* f = frame();
    if (!m_doc || !f)
        return nullptr;
    const QPointF axes = f->scaleAxesAt(event.snapX, event.snapY);
    QPointF anchor;
    // A press that hits no handle starts no drag; otherwise anchor receives the point that stays
    // fixed.
    if (!f->pickHandle(event.snapX, event.snapY, anchor))
        return nullptr;
    const QRectF rect = f->rect();
    // A uniform drag over a frame without width or height would divide by zero.
    const bool flat = rect.width() == 0.0 || rect.height() == 0.0;
    beginLiveDrag(QPointF(event.snapX, event.snapY));
    return std::make_shared<DragTargetFn>(
        [this, axes, anchor, flat](CADMouseEvent e) {
            if (!m_doc)
                return;
            const bool uniform = axes.x() == 1.0 && axes.y() == 1.0;
            if (uniform && flat)
                return;
            double sx = 1.0, sy = 1.0;
            if (!dragFactors(axes, anchor, m_dragStart, QPointF(e.snapX, e.snapY), sx, sy))
                return;
            // Scaling starts from the originals at each event, so factors of 1.2 and then 1.5
            // leave the shape at 1.5 times its size, not 1.8.
            setGeometriesFrom(m_selection, m_originals, scaleXYTransform(sx, sy, anchor.x(), anchor.y()));
        },
        [this](CADMouseEvent) { endLiveDrag(); });
}

namespace {

CmdScale theCmdScale;

} // namespace
