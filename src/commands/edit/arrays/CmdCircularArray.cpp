#include "commands/edit/arrays/CmdCircularArray.h"

#include "actions/ElementActions.h"
#include "canvas/CADMouseEvent.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "forms/arrays/CircularArrayForm.h"

#include "cad2d/path.h"

#include <QLineF>
#include <QScopeGuard>

#include <algorithm>
#include <cstdint>

namespace {

// Compared by address on the undo stack.
const char kTag[] = "CircularArray";

CmdCircularArray theCmdCircularArray;

bool sameSettings(const CircularArraySettings& a, const CircularArraySettings& b)
{
    return a.centerX == b.centerX && a.centerY == b.centerY && a.count == b.count &&
           a.arcAngle == b.arcAngle && a.rotateItems == b.rotateItems && a.fullCircle == b.fullCircle &&
           a.groupOutput == b.groupOutput && a.linkToolpaths == b.linkToolpaths;
}

QPointF centreOf(const QRectF& box)
{
    return QPointF(box.x() + box.width() / 2.0, box.y() + box.height() / 2.0);
}

} // namespace

CmdCircularArray::CmdCircularArray() : CadInteractiveCommand(UndoAllowed) {}

CmdCircularArray::~CmdCircularArray() = default;

int CmdCircularArray::copyCount(const CircularArraySettings& s)
{
    return (s.count <= 1 ? 2 : s.count) - 1;
}

double CmdCircularArray::copyAngle(const CircularArraySettings& s, int k)
{
    const int n = copyCount(s) + 1;
    // A full circle spreads n items evenly; an arc puts the last one on its end.
    const double step = s.fullCircle ? 360.0 / n : s.arcAngle / (n - 1);
    return k * step;
}

std::function<ElementGeometryPtr(ElementGeometryPtr)>
CmdCircularArray::copyTransform(const CircularArraySettings& s, const QRectF& box, int k)
{
    const double angle = copyAngle(s, k);
    const double cx = s.centerX, cy = s.centerY;
    if (s.rotateItems)
        return [angle, cx, cy](ElementGeometryPtr g) { return g ? g->rotated(angle, cx, cy) : g; };
    // The selection moves as one block: its centre goes round, the shapes keep their orientation.
    const QPointF from = centreOf(box);
    const Point2d to = rotatePointDeg(from.x(), from.y(), cx, cy, angle);
    const double dx = to.x - from.x(), dy = to.y - from.y();
    return [dx, dy](ElementGeometryPtr g) { return g ? g->translated(dx, dy) : g; };
}

CommandResult CmdCircularArray::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc || doc->selectionCount() == 0)
        return CommandResult::error("No vectors selected.");

    m_run.begin(window, doc);
    // The program's end unwinds the wait: what the run did goes back with it.
    const auto guard = qScopeGuard([this] {
        if (m_run.doc())
            m_run.cancel();
        endRun();
    });

    if (!m_centreInitialised) {
        const QRectF box = doc->selectionBounds();
        const QPointF c = centreOf(box);
        m_settings.centerX = c.x();
        m_settings.centerY = c.y() - box.height();
        m_centreInitialised = true;
    }
    m_saved = m_settings;

    CADView* view = window ? window->view() : nullptr;
    auto* form = new CircularArrayForm(window ? window->widget() : nullptr, doc, view, doc->displayMM());
    m_form = form;
    connect(form, &QObject::destroyed, this, &CmdCircularArray::onDialogDestroyed);
    connect(this, &CmdCircularArray::centerSelected, form,
            qOverload<double, double>(&CircularArrayForm::onNewCenter));
    connect(doc, &CADDoc::selectionChanged, this, &CmdCircularArray::selectionChanged);
    connect(doc, &CADDoc::selectedElementsChanged, this, &CmdCircularArray::selectionChanged);
    connect(this, &CmdCircularArray::selectionCountChanged, form, &CircularArrayForm::selectedNumberChanged);
    connect(form, &CircularArrayForm::doneClicked, this, &CmdCircularArray::onEnterPressed);
    connect(form, &CircularArrayForm::cancelClicked, this, &CmdCircularArray::onEscapePressed);
    connect(form, &CircularArrayForm::parametersUpdated, this, &CmdCircularArray::updateParameters);
    emit selectionCountChanged(false);

    form->setParameters(m_settings);
    redrawPreview();
    if (!window || !window->dockPane(form, this)) {
        m_run.cancel();
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    endRun();
    return CommandResult::success();
}

void CmdCircularArray::updateParameters(CircularArraySettings settings)
{
    // The form reads its fields again on OK: the same record must not build the preview twice.
    if (m_previewShown && sameSettings(settings, m_settings))
        return;
    m_settings = settings;
    redrawPreview();
}

void CmdCircularArray::redrawPreview()
{
    m_preview.clear();
    m_previewShown = false;
    if (!m_run.doc())
        return;
    m_previewShown = true;
    const CircularArraySettings settings = m_settings;
    const CADDoc::ElementList selection = m_run.doc()->selectedElements();
    if (selection.isEmpty())
        return;
    CADView* view = m_run.window() ? m_run.window()->view() : nullptr;
    const QRectF box = m_run.doc()->selectionBounds();
    const QPointF centre(settings.centerX, settings.centerY);
    m_preview.addCentre(view, centre.x(), centre.y(), QLineF(centre, centreOf(box)).length());
    const int copies = copyCount(settings);
    for (int k = 1; k <= copies && !m_preview.leftOut(); ++k) {
        const auto transform = copyTransform(settings, box, k);
        for (const auto& element : selection)
            if (!m_preview.addCopy(view, transform(element->geometry())))
                break;
    }
    if (!m_preview.leftOut())
        return;
    // The copies left out stand as the outline of the whole array: every copy's turned box.
    double left = box.left(), right = box.right(), low = box.top(), high = box.bottom();
    const auto grow = [&](double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        low = std::min(low, y);
        high = std::max(high, y);
    };
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    for (int k = 1; k <= copies; ++k) {
        const double angle = copyAngle(settings, k);
        if (settings.rotateItems) {
            for (const QPointF& corner : corners) {
                const Point2d p = rotatePointDeg(corner.x(), corner.y(), centre.x(), centre.y(), angle);
                grow(p.x, p.y);
            }
            continue;
        }
        const QPointF from = centreOf(box);
        const Point2d to = rotatePointDeg(from.x(), from.y(), centre.x(), centre.y(), angle);
        for (const QPointF& corner : corners)
            grow(corner.x() + to.x - from.x(), corner.y() + to.y - from.y());
    }
    m_preview.addOutline(view, QRectF(QPointF(left, low), QPointF(right, high)));
}

void CmdCircularArray::selectionChanged()
{
    if (!isRunning() || !m_run.doc())
        return;
    emit selectionCountChanged(m_run.doc()->selectionCount() == 0);
    redrawPreview();
}

void CmdCircularArray::onDialogDestroyed()
{
    m_form.clear();
}

void CmdCircularArray::pickCentre(CADMouseEvent& event)
{
    const QPointF at = event.applySnap(false);
    emit centerSelected(at.x(), at.y());
}

bool CmdCircularArray::handleClick(CADMouseEvent event)
{
    pickCentre(event);
    return true;
}

std::shared_ptr<DragTarget> CmdCircularArray::handleBeginDrag(CADMouseEvent event)
{
    pickCentre(event);
    auto follow = [this](CADMouseEvent e) {
        if (isRunning())
            pickCentre(e);
    };
    return std::make_shared<DragTargetFn>(follow, follow);
}

bool CmdCircularArray::handleUndo()
{
    return m_run.undo([this] { redrawPreview(); });
}

bool CmdCircularArray::handleRedo()
{
    return m_run.redo([this] { redrawPreview(); });
}

void CmdCircularArray::forceEnd()
{
    if (isRunning())
        onEscapePressed();
}

bool CmdCircularArray::onEscapePressed()
{
    m_run.cancel();
    endRun();
    return true;
}

bool CmdCircularArray::onEnterPressed()
{
    if (!m_run.doc())
        return true;
    const CADDoc::ElementList selection = m_run.doc()->selectedElements();
    const CircularArraySettings s = m_settings;
    const std::int64_t copies = std::int64_t(copyCount(s)) * selection.size();
    if (m_run.refuseTooMany(copies))
        return true; // The run stays open so that the count can be lowered.
    // Its own selection change must not redraw the preview.
    disconnect(m_run.doc(), nullptr, this, nullptr);
    if (selection.isEmpty()) {
        endRun();
        return true;
    }

    const QRectF box = m_run.doc()->selectionBounds();
    CADDoc::ElementList all = selection;
    UndoActionList entries;
    for (int k = 1; k <= copyCount(s); ++k) {
        UndoActionPtr entry = DocActions::duplicateWithToolpaths(
            m_run.doc(), selection, false, s.linkToolpaths, true, all, copyTransform(s, box, k));
        if (!entry)
            continue;
        entry->tag = kTag;
        entries.append(entry);
    }
    m_run.push(entries, selection, all, s.groupOutput, QStringLiteral("Circular Array"), kTag);
    endRun();
    return true;
}

void CmdCircularArray::endRun()
{
    if (m_run.window() && m_form)
        m_run.window()->releasePane(this);
    m_run.end(this);
    if (m_run.cancelled())
        m_settings = m_saved;
    m_form.clear();
    m_preview.clear();
    m_previewShown = false;
}
