/*
 * A list view that builds its own drag in startDrag and runs it through runDrag. Moves and drops
 * outside its rectangle are ignored, and those inside go on to QListView.
 */
#include "widgets/ListViewNoDrag.h"

#include "widgets/ItemViewDrag.h"

#include <QDragMoveEvent>

void ListViewNoDrag::leaveEvent(QEvent*)
{
    emit mouseExit();
}

void ListViewNoDrag::startDrag(Qt::DropActions supportedActions)
{
    if (QDrag* drag = itemviewdrag::makeDrag(this, selectedIndexes()))
        runDrag(drag, supportedActions,
                itemviewdrag::defaultAction(supportedActions, dragDropOverwriteMode()));
}

Qt::DropAction ListViewNoDrag::runDrag(QDrag* drag, Qt::DropActions supportedActions,
                                       Qt::DropAction defaultAction)
{
    // Blocks in its own event loop until the drop; the move and drop events below arrive during
    // this call.
    return drag->exec(supportedActions, defaultAction);
}

void ListViewNoDrag::dragMoveEvent(QDragMoveEvent* event)
{
    if (itemviewdrag::isInside(this, event))
        QListView::dragMoveEvent(event);
    else
        event->ignore();
}

void ListViewNoDrag::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->ignore();
}

void ListViewNoDrag::dropEvent(QDropEvent* event)
{
    if (itemviewdrag::isInside(this, event))
        QListView::dropEvent(event);
    else
        event->ignore();
}
