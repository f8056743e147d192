#pragma once
// Sees every key press of the application while it lives and offers it to one handler, which
// consumes it by returning true. Its parent (the form the interception belongs to) owns it.

#include <QObject>

#include <functional>

class QKeyEvent;

class KeyInterceptor : public QObject
{
public:
    KeyInterceptor(QObject* parent, std::function<bool(QKeyEvent*)> handler);
    ~KeyInterceptor() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const std::function<bool(QKeyEvent*)> m_handler;
};
