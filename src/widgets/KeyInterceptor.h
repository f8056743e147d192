#pragma once
// Sees every key press of the application while it lives and offers it to one handler, which
// consumes it by returning true. Its parent (the form the interception belongs to) owns it.
//
// A press is offered once for each object Qt delivers it to: the window object first, then the
// focus widget and, while unaccepted, its parents. The second handler form also gets that object.

#include <QObject>

#include <functional>

class QKeyEvent;

class KeyInterceptor : public QObject
{
public:
    using Handler = std::function<bool(QKeyEvent*)>;
    using ReceiverHandler = std::function<bool(QObject* receiver, QKeyEvent*)>;

    KeyInterceptor(QObject* parent, Handler handler);
    KeyInterceptor(QObject* parent, ReceiverHandler handler);
    ~KeyInterceptor() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ReceiverHandler m_handler;
};
