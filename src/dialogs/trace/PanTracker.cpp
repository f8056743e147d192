/*
 * Turns mouse drags on a scroll area into scroll bar movement: a press starts, moves shift the
 * bars and a release ends it, and these events are consumed.
 */
#include "dialogs/trace/PanTracker.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>

// The area becomes the parent and so deletes the tracker with itself.
PanTracker::PanTracker(QAbstractScrollArea* area) : QObject(area), m_area(area) {}

bool PanTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_area)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_dragging = true;
        m_lastPos = static_cast<QMouseEvent*>(event)->localPos().toPoint();
        m_area->setCursor(Qt::OpenHandCursor);
        return true;
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->localPos().toPoint();
        if (m_dragging) {
            QScrollBar* h = m_area->horizontalScrollBar();
            QScrollBar* v = m_area->verticalScrollBar();
            // Moving 10 pixels right lowers the bar by 10, so the content follows the pointer.
            h->setValue(h->value() + m_lastPos.x() - at.x());
            v->setValue(v->value() + m_lastPos.y() - at.y());
        }
        m_lastPos = at;
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        m_area->setCursor(Qt::ArrowCursor);
        return true;
    default:
        return false;
    }
}
