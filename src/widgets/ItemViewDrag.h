#pragma once
// What the reorder-only item views share: a drag without a picture, and drops only inside the view.

#include <QDrag>
#include <QModelIndexList>

class QAbstractItemView;
class QDropEvent;
class QWidget;

namespace itemviewdrag {

// A drag of the model's mime data for the indexes, owned by the view; null when nothing is
// selected or the model gives no data for it.
QDrag* makeDrag(QAbstractItemView* view, const QModelIndexList& selected);
// Move when the view may move and overwrites on drop; otherwise no action.
Qt::DropAction defaultAction(Qt::DropActions supported, bool overwriteMode);
// The event's position, rounded to whole pixels, lies in the view's own rectangle.
bool isInside(const QWidget* view, const QDropEvent* event);

} // namespace itemviewdrag
