#pragma once
// The node editor's overlay of one element: a working copy of the element's outline whose nodes
// and Bezier handles it draws over the design, the node selection (kept in the path's own node
// flags, so it travels with every geometry the overlay makes), the hit tests of the mouse handling
// and the node operations. Operations hand back undo entries for the command to record; the overlay
// never pushes anything itself. It takes no mouse events: the command routes them.

#include "canvas/DragTarget.h"
#include "canvas/NeedsPixelSize.h"
#include "elements/DocElementEx.h"
#include "undo/undo_action.h"

#include "cad2d/ElementGeometry.h"
#include "cad2d/path.h"

#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

class CADDoc;

class CurveEdit : public QGraphicsItem, public NeedsPixelSize
{
public:
    // Node markers are this many screen pixels wide; handles are picked within the same reach.
    static constexpr double kMarkerPixels = 10.0;
    // Curve hit tests measure against the outline flattened this finely (mm).
    static constexpr double kHitFlatten = 0.1;

    CurveEdit(CADDoc* document, std::shared_ptr<DocElementEx> element);
    ~CurveEdit() override;
    CurveEdit(const CurveEdit&) = delete;
    CurveEdit& operator=(const CurveEdit&) = delete;

    const std::shared_ptr<DocElementEx>& element() const { return m_element; }
    const path& workingPath() const { return m_path; }
    double markerSize() const { return m_markerSize; }
    double handleRadius() const { return m_markerSize; }
    bool isClosedPath() const { return m_closed; }

    // Reloads the working path when the element's geometry is another object than the one loaded.
    void syncFromElement();
    void refreshBounds();

    bool anySelected() const;
    bool isNodeSelected(int i) const;
    // Inverts the nearest node's selection when it lies nearer than the marker size.
    void toggleNodeAt(double x, double y);
    void clearSelection();
    void selectAll();
    // With add the nodes inside are added; without, every node's flag becomes whether it is inside.
    void selectInRect(bool add, const QRectF& rect);
    // The nearest drawn node strictly nearer than best (which is lowered to its distance); -1 for
    // none. The first of equally near nodes wins.
    int nodeAt(double x, double y, double& best) const;
    // Distance to the outline flattened at kHitFlatten; -1 when it has no piece.
    double distanceToCurve(double x, double y) const;

    // A drag of nodes or handles: the element's geometry and the working path as they are now are
    // the start; moveSelected and moveHandle start again from there each time, and
    // resetAndGetUndo turns the difference into one "Node edit" entry.
    void beginDrag();
    void moveSelected(double dx, double dy);
    // The handle leaving node-1 when first (the node's cp1), else the node's own incoming cp2.
    void moveHandle(int node, bool first, double x, double y);
    // A handle of a selected node, or of a neighbour of one, within the handle radius of the point:
    // the drag that moves it (the drag start is stored), or null.
    DragTargetPtr beginHandleDrag(const QPointF& at);
    bool dragPending() const;
    UndoActionPtr resetAndGetUndo();

    // The node operations; null when nothing changed.
    UndoActionPtr deleteSelected();
    UndoActionPtr setSmooth();
    UndoActionPtr setCusp();
    UndoActionPtr setSharp();
    UndoActionPtr insertAtPoint(const QPointF& at);
    UndoActionPtr cutAtPoint(const QPointF& at);

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void pixelSizeChanged(double pixelSize) override;

private:
    // Sets the working path's outline on the element now, tabs moved along.
    void applyWorkingPath();
    // The working path as a new geometry, the current geometry's tabs moved onto it.
    ElementGeometryPtr workingGeometry() const;
    // One "Node edit" entry from the element's present geometry to `after`.
    UndoActionPtr changeEntry(const QString& name, ElementGeometryPtr before, ElementGeometryPtr after) const;
    template <class Fn> UndoActionPtr changeSelectedNodes(Fn change);
    void pathChanged();

    CADDoc* m_document;
    std::shared_ptr<DocElementEx> m_element;
    path m_path;
    mutable std::optional<PathMeasure> m_hitCache;
    ElementGeometryPtr m_dragStartGeometry;
    path m_dragStartPath;
    ElementGeometryPtr m_loaded;
    double m_markerSize = kMarkerPixels;
    QRectF m_bounds;
    bool m_closed = false;
};
