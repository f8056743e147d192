#include "widgets/KeyInterceptor.h"

#include <QCoreApplication>
#include <QKeyEvent>

KeyInterceptor::KeyInterceptor(QObject* parent, std::function<bool(QKeyEvent*)> handler)
    : QObject(parent), m_handler(std::move(handler))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyInterceptor::~KeyInterceptor()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool KeyInterceptor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_handler)
        return m_handler(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}
