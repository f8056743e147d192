/*
 * Filters on the application object, so presses meant for any of its windows reach eventFilter.
 * Both constructors end in one stored ReceiverHandler.
 */
#include "widgets/KeyInterceptor.h"

#include <QCoreApplication>
#include <QKeyEvent>

// An empty Handler must stay empty: wrapped in the lambda it would pass the test in eventFilter
// and throw when called.
KeyInterceptor::KeyInterceptor(QObject* parent, Handler handler)
    : KeyInterceptor(parent, handler
                                 ? ReceiverHandler([handler](QObject*, QKeyEvent* e) { return handler(e); })
                                 : ReceiverHandler())
{}

KeyInterceptor::KeyInterceptor(QObject* parent, ReceiverHandler handler)
    : QObject(parent), m_handler(std::move(handler))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyInterceptor::~KeyInterceptor()
{
    // The application object may already be gone when this runs.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool KeyInterceptor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_handler)
        return m_handler(watched, static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}
