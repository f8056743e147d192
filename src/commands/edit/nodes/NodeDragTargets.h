#pragma once
// The three drags of the node editor: the selected nodes, one Bezier handle, and a rubber band
// that selects nodes (while curves are being edited) or elements (while none are).

#include "canvas/DragTarget.h"

#include <QPointF>
#include <QPointer>

class CADDoc;
class CmdEditNodes;
class CurveEdit;
class QGraphicsRectItem;
class QGraphicsScene;

// Shift held with the event, as the event itself or the keyboard tells.
bool shiftHeld(const CADMouseEvent& event);

class DragNodes : public DragTarget
{
public:
    DragNodes(CmdEditNodes* command, const QPointF& start);

    void onDrag(CADMouseEvent event) override;
    void onDragEnd(CADMouseEvent event) override;

private:
    CmdEditNodes* m_command;
    QPointF m_start; // snapped
    int m_serial;
};

class DragHandle : public DragTarget
{
public:
    // first: the node's cp1 (the handle leaving the node before it), else its cp2.
    DragHandle(CADDoc* document, CurveEdit* overlay, int node, bool first);

    void onDrag(CADMouseEvent event) override;
    void onDragEnd(CADMouseEvent event) override;
    CurveEdit* overlay() const { return m_overlay; }
    int node() const { return m_node; }
    bool first() const { return m_first; }

private:
    // Alive while the editing that made the drag goes on.
    bool live() const;

    CADDoc* m_document;
    CurveEdit* m_overlay;
    int m_node;
    bool m_first;
    int m_serial;
};

class DragRectSelection : public DragTarget
{
public:
    // The band is drawn at once, as an empty rectangle at start.
    DragRectSelection(CmdEditNodes* command, QGraphicsScene* scene, const QPointF& start, bool nodeMode);
    ~DragRectSelection() override;
    DragRectSelection(const DragRectSelection&) = delete;
    DragRectSelection& operator=(const DragRectSelection&) = delete;

    void onDrag(CADMouseEvent event) override;
    void onDragEnd(CADMouseEvent event) override;

    QGraphicsRectItem* band() const { return m_band; }
    bool nodeMode() const { return m_nodeMode; }
    // Takes the band off the scene; the drag then selects nothing.
    void dropBand();

private:
    CmdEditNodes* m_command;
    QPointer<QGraphicsScene> m_scene;
    QPointF m_start;
    QPointF m_current;
    bool m_nodeMode;
    int m_serial;
    QGraphicsRectItem* m_band = nullptr;
};
