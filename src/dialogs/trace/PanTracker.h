#pragma once
// Pans a scroll area by dragging with any mouse button held; the wheel scrolls as usual.

#include <QObject>
#include <QPoint>

class QAbstractScrollArea;

class PanTracker : public QObject
{
    Q_OBJECT

public:
    // Filters the area's own events; install it with area->installEventFilter.
    explicit PanTracker(QAbstractScrollArea* area);

    bool dragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* m_area;
    bool m_dragging = false;
    QPoint m_lastPos;
};
