#pragma once
// A QTreeView of the toolpath groups and their toolpaths that the user reorders by dragging within it: the
// drag carries no picture, a drop outside the view is refused and the model's drop handling does the whole
// move. mouseExit tells the pane each time the pointer leaves.

#include <QTreeView>

class QDrag;

class ToolpathTreeView : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;

signals:
    void mouseExit();

protected:
    void leaveEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Runs the drag; its result is not used. Tests put their own in place of the modal drag loop.
    virtual Qt::DropAction runDrag(QDrag* drag, Qt::DropActions supportedActions,
                                   Qt::DropAction defaultAction);
};
