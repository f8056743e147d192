/*
 * Makes a label act like a link, by means of an event filter that runs a callback when the left
 * button is released over it.
 */
#include "panes/LinkLabel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <utility>

// The watched object is also the parent, so the filter is destroyed with it.
ClickFilter::ClickFilter(QObject* watched, std::function<void()> callback)
    : QObject(watched), m_callback(std::move(callback))
{}

bool ClickFilter::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    if (m_callback)
        m_callback();
    // True stops the event here, so the label does not handle the release.
    return true;
}

void makeLinkLabel(QLabel* label, std::function<void()> callback)
{
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet(QStringLiteral("QLabel { color: blue; text-decoration: underline; }"));
    label->installEventFilter(new ClickFilter(label, std::move(callback)));
}
