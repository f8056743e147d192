#pragma once
// The single-shot countdown the toolpath manager restarts on every change. The manager asks only
// for "expired, at least this long after the last start"; where the time comes from is the
// countdown's business, so tests can put in one whose time they move themselves.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ToolpathCountdown : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // (Re)starts: expired comes no sooner than ms after this call, once.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void expired();
};

// On Qt's timer and the monotonic clock.
class WallCountdown : public ToolpathCountdown
{
    Q_OBJECT
public:
    explicit WallCountdown(QObject* parent = nullptr);
    void start(int ms) override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }

private:
    void onTimeout();

    QTimer m_timer;
    QElapsedTimer m_since;
    int m_ms = 0;
};
