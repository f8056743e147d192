/*
 * Passes the view's drag and drop through the itemviewdrag helpers: startDrag builds the drag and
 * hands it to the virtual runDrag, while moves and drops reach Qt's own handlers only if isInside
 * accepts them.
 */
#include "widgets/ToolpathTreeView.h"

#include "widgets/ItemViewDrag.h"

#include <QDragMoveEvent>

void ToolpathTreeView::leaveEvent(QEvent*)
{
    emit mouseExit();
}

void ToolpathTreeView::startDrag(Qt::DropActions supportedActions)
{
    if (QDrag* drag = itemviewdrag::makeDrag(this, selectedIndexes()))
        runDrag(drag, supportedActions,
                itemviewdrag::defaultAction(supportedActions, dragDropOverwriteMode()));
}

Qt::DropAction ToolpathTreeView::runDrag(QDrag* drag, Qt::DropActions supportedActions,
                                         Qt::DropAction defaultAction)
{
    return drag->exec(supportedActions, defaultAction);
}

void ToolpathTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (itemviewdrag::isInside(this, event))
        QTreeView::dragMoveEvent(event);
    else
        event->ignore();
}

void ToolpathTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Replaces the base handler, which would end the view's dragging state; here the event is just
    // refused.
    event->ignore();
}

void ToolpathTreeView::dropEvent(QDropEvent* event)
{
    if (itemviewdrag::isInside(this, event))
        QAbstractItemView::dropEvent(event);
    else
        event->ignore();
}
