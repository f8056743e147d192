/*
 * Shared steps of a view that runs its own drag: makeDrag builds it, defaultAction picks the
 * action to run it with, and isInside judges the events that come back.
 */
#include "widgets/ItemViewDrag.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>

namespace itemviewdrag {

QDrag* makeDrag(QAbstractItemView* view, const QModelIndexList& selected)
{
    if (selected.isEmpty() || !view->model())
        return nullptr;
    QMimeData* data = view->model()->mimeData(selected);
    if (!data)
        return nullptr;
    auto* drag = new QDrag(view);
    // The drag owns the data from here on.
    drag->setMimeData(data);
    return drag;
}

Qt::DropAction defaultAction(Qt::DropActions supported, bool overwriteMode)
{
    return (supported & Qt::MoveAction) && overwriteMode ? Qt::MoveAction : Qt::IgnoreAction;
}

bool isInside(const QWidget* view, const QDropEvent* event)
{
    return view->rect().contains(event->posF().toPoint());
}

} // namespace itemviewdrag
