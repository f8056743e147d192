/*
 * Turns mouse drags into node moves, handle moves and rubber band selections on the command's
 * overlays. Each drag remembers the command's editing serial when it begins and edits or selects
 * nothing more once that number differs, because the overlays it was started for may be gone. Node
 * and handle drags change the elements while the mouse moves and leave the undo entry to the end;
 * a band selects at the end.
 */
#include "commands/edit/nodes/NodeDragTargets.h"

#include "canvas/CADView.h"
#include "commands/edit/nodes/CmdEditNodes.h"
#include "commands/edit/nodes/CurveEdit.h"
#include "document/CADDoc.h"

#include <QColor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>

namespace {

// Above the overlays.
constexpr double kBandZ = 310.0;

} // namespace

bool shiftHeld(const CADMouseEvent& event)
{
    return event.shiftDown || (event.modifiers & Qt::ShiftModifier) != 0;
}

DragNodes::DragNodes(CmdEditNodes* command, const QPointF& start)
    : m_command(command), m_start(start), m_serial(command->editingSerial())
{}

void DragNodes::onDrag(CADMouseEvent event)
{
    if (m_command->editingSerial() != m_serial)
        return;
    // Offsets are measured from the drag start, as moveSelected needs: from 10, events at 12 and
    // 15 give 2 and then 5, so the nodes end 5 away, not 7.
    const double dx = event.snapX - m_start.x();
    const double dy = event.snapY - m_start.y();
    for (const auto& overlay : m_command->overlays())
        overlay->moveSelected(dx, dy);
}

void DragNodes::onDragEnd(CADMouseEvent)
{
    if (m_command->editingSerial() == m_serial)
        m_command->finishNodeDrag();
}

DragHandle::DragHandle(CADDoc* document, CurveEdit* overlay, int node, bool first)
    : m_document(document), m_overlay(overlay), m_node(node), m_first(first),
      m_serial(CmdEditNodes::instance()->editingSerial())
{}

// The overlay is held as a plain pointer, so it may be used only after this has returned true.
bool DragHandle::live() const
{
    CmdEditNodes* command = CmdEditNodes::instance();
    return command->editingSerial() == m_serial && command->owns(m_overlay);
}

void DragHandle::onDrag(CADMouseEvent event)
{
    if (live())
        m_overlay->moveHandle(m_node, m_first, event.snapX, event.snapY);
}

void DragHandle::onDragEnd(CADMouseEvent)
{
    if (!live() || !m_document)
        return;
    if (UndoActionPtr entry = m_overlay->resetAndGetUndo())
        m_document->pushUndo(entry);
    m_overlay->refreshBounds();
}

DragRectSelection::DragRectSelection(CmdEditNodes* command, QGraphicsScene* scene, const QPointF& start,
                                     bool nodeMode)
    : m_command(command), m_scene(scene), m_start(start), m_current(start), m_nodeMode(nodeMode),
      m_serial(command->editingSerial())
{
    if (!m_scene)
        return;
    QPen pen(QColor(0, 0, 1), 1.0, Qt::DashLine);
    pen.setCosmetic(true);
    m_band = new QGraphicsRectItem(QRectF(start, start));
    m_band->setPen(pen);
    m_band->setBrush(Qt::NoBrush);
    m_band->setZValue(kBandZ);
    m_scene->addItem(m_band);
}

DragRectSelection::~DragRectSelection()
{
    dropBand();
}

void DragRectSelection::dropBand()
{
    // A scene that has gone took the band along.
    if (m_band && m_scene) {
        m_scene->removeItem(m_band);
        delete m_band;
    }
    m_band = nullptr;
}

void DragRectSelection::onDrag(CADMouseEvent event)
{
    if (m_command->editingSerial() != m_serial)
        return;
    m_current = QPointF(event.x, event.y);
    if (m_band)
        m_band->setRect(QRectF(m_start, m_current).normalized());
}

void DragRectSelection::onDragEnd(CADMouseEvent event)
{
    // Has to be read before dropBand, which sets the band to null. A drag begun without a scene
    // has no band and selects nothing.
    const bool live = m_command->editingSerial() == m_serial && m_band;
    dropBand();
    if (!live)
        return;
    const QRectF rect = QRectF(m_start, m_current).normalized();
    if (m_nodeMode) {
        for (const auto& overlay : m_command->overlays())
            overlay->selectInRect(shiftHeld(event), rect);
        return;
    }
    // The normalized rectangle has lost the drag's direction, so intersect comes from the raw
    // points: from y 10 to 25 it is true, from 25 to 10 false.
    m_command->selectElementsInRect(event.view, shiftHeld(event), m_current.y() > m_start.y(), rect);
}
