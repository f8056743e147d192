/*
 * Turns the selection about a movable centre, by a typed angle or by following the pointer. The
 * frame holds the centre and the form carries its own copy, so changes on either side are passed
 * to the other. Applying pushes one undo entry and sets the angle back to 0, while a drag turns
 * the geometries stored at its start and leaves the recording to endLiveDrag. loadData refreshes
 * frame and form after changes, and moves the centre only when asked to reset it.
 */
#include "commands/edit/transform/CmdRotate.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/BoundsItem.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "forms/transform/RotateForm.h"

#include "cad2d/ElementGeometry.h"

#include <cmath>

CmdRotate::CmdRotate() = default;

CmdRotate::~CmdRotate() = default;

RotateForm* CmdRotate::rotateForm() const
{
    return qobject_cast<RotateForm*>(m_form.data());
}

QPointF CmdRotate::centre() const
{
    // Without a frame, that is outside a run, the origin is returned.
    return frame() ? frame()->centre() : QPointF();
}

void CmdRotate::setCentre(QPointF c)
{
    if (!frame())
        return;
    frame()->setCentre(c);
    frame()->update();
    // The frame's snap points are withheld during a live drag, or the shape would snap to its own
    // frame.
    if (!m_liveDrag)
        offerFrameSnapPoints();
}

CommandResult CmdRotate::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    const TransformElementList selection = doc ? doc->selectedElements() : TransformElementList();
    if (selection.isEmpty())
        return CommandResult::error("No vectors selected.");
    beginRun(window, doc, selection, false);
    auto* form = new RotateForm(window ? window->widget() : nullptr, doc);
    form->metric = doc->displayMM();
    form->rotationAngle = 0.0;
    connect(form, &QObject::destroyed, this, &CmdRotate::onDialogDestroyed);
    connect(form, &RotateForm::apply, this, &CmdRotate::onDialogApplyButton);
    connect(form, &RotateForm::done, this, &CmdRotate::onDialogDoneButton);
    connect(form, &RotateForm::centerChanged, this, [this](QPointF c) { setCentre(c); });
    return runDocked(form, [this] { loadData(true); });
}

void CmdRotate::cleanUpMore()
{
    // cleanUp calls this before it clears the document, and it leaves m_window set, so the view
    // can still be reached.
    if (m_window && m_window->view())
        m_window->view()->guiNormal();
}

void CmdRotate::onDialogDestroyed()
{
    // cleanUp releases the pane only while m_form is set, so a form that is already gone is not
    // released again.
    m_form = nullptr;
}

void CmdRotate::onDialogDoneButton()
{
    cleanUp();
}

void CmdRotate::onDialogCenterChanged() {}

void CmdRotate::cancelPressed()
{
    if (isRunning())
        cleanUp();
}

void CmdRotate::loadData(bool reset)
{
    if (!isRunning() || !m_doc)
        return;
    m_selection = m_doc->selectedElements();
    const QRectF rect = boundingRectOf(m_selection);
    if (m_selection.isEmpty()) {
        cleanUp();
        return;
    }
    showFrame(rect);
    RotateForm* form = rotateForm();
    // Only the start of a run puts the centre in the middle; afterwards it stays where the user
    // left it, even once the selection has moved away.
    if (reset) {
        const QPointF c = rect.center();
        if (form)
            form->setCenter(c.x(), c.y());
        // The frame is set directly as well, so the centre is right even when there is no form.
        setCentre(c);
    }
    if (form) {
        form->rotationAngle = 0.0;
        form->loadData();
    }
}

void CmdRotate::onDialogApplyButton(RotateForm* form)
{
    if (!isRunning() || !form || !readSelection())
        return;
    const double degrees = form->rotationAngle;
    // An angle of exactly 0 leaves no undo entry.
    if (degrees == 0.0)
        return;
    const double cx = form->centerX, cy = form->centerY;
    m_doc->pushUndo(createReplaceGeometryAction(
        m_selection, [degrees, cx, cy](ElementGeometryPtr g) { return g->rotated(degrees, cx, cy); }));
    // The change batch reloads too; the angle must read 0 at once all the same.
    form->rotationAngle = 0.0;
    loadData(false);
}

// Both directions are scaled to unit length and their atan2 angles subtracted. The difference is
// not brought into a half turn: from 170 to -170 degrees it is -340, which as a rotation equals
// 20.
bool CmdRotate::dragAngle(QPointF centre, QPointF start, QPointF pointer, double& radians)
{
    float ux = static_cast<float>(start.x() - centre.x()), uy = static_cast<float>(start.y() - centre.y());
    float wx = static_cast<float>(pointer.x() - centre.x()),
          wy = static_cast<float>(pointer.y() - centre.y());
    float ul = std::sqrt(ux * ux + uy * uy), wl = std::sqrt(wx * wx + wy * wy);
    // A pointer or start exactly on the centre has no direction, and the divisions below would be
    // by zero.
    if (ul == 0.0f || wl == 0.0f)
        return false;
    ux /= ul;
    uy /= ul;
    wx /= wl;
    wy /= wl;
    ul = std::sqrt(ux * ux + uy * uy);
    wl = std::sqrt(wx * wx + wy * wy);
    // Infinite coordinates turn into NaN when divided by their infinite length; the finiteness
    // test catches them here.
    if (ul == 0.0f || wl == 0.0f || !std::isfinite(ul) || !std::isfinite(wl))
        return false;
    const float a1 = std::atan2(uy, ux);
    const float a2 = std::atan2(wy, wx);
    radians = static_cast<double>(a2) - static_cast<double>(a1);
    return true;
}

std::shared_ptr<DragTarget> CmdRotate::handleBeginDrag(CADMouseEvent event)
{
    if (!m_doc || !frame())
        return nullptr;
    const QPointF marker = centre();
    if (event.isWithinHitTolerance(marker.x(), marker.y())) {
        // The centre follows the pointer; the selection stays and nothing is recorded.
        return std::make_shared<DragTargetFn>(
            [this](CADMouseEvent e) {
                if (!m_doc)
                    return;
                if (BoundsItem* f = frame()) {
                    f->setCentre(QPointF(e.snapX, e.snapY));
                    f->update();
                }
                if (RotateForm* form = rotateForm())
                    form->setCenter(e.snapX, e.snapY);
            },
            [this](CADMouseEvent) { offerFrameSnapPoints(); });
    }
    // The centre is fixed for the whole drag, so its events all turn about the same point.
    m_dragCentre = marker;
    beginLiveDrag(QPointF(event.snapX, event.snapY));
    return std::make_shared<DragTargetFn>(
        [this](CADMouseEvent e) {
            if (!m_doc)
                return;
            double radians = 0.0;
            // With the pointer on the centre the shape keeps the angle of the last usable event.
            if (!dragAngle(m_dragCentre, m_dragStart, QPointF(e.snapX, e.snapY), radians))
                return;
            // The angle is the full turn since the start of the drag, applied to the originals, so
            // events do not accumulate. rotationTransform gets it in degrees: pi / 2 becomes 90.
            const QTransform t =
                rotationTransform(radians * 180.0 / M_PI, m_dragCentre.x(), m_dragCentre.y());
            setGeometriesFrom(m_selection, m_originals, t);
        },
        [this](CADMouseEvent) { endLiveDrag(); });
}

namespace {

CmdRotate theCmdRotate;

} // namespace
