#pragma once
// Waiting on conditions from a worker or the GUI thread, and a probe that acts on a progress
// dialog while its modal loop runs.

#include "conditionwait.h"

#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <thread>

namespace widgettest {

// For a worker thread: true once the condition holds, false after the limit.
inline bool spinUntil(const std::function<bool()>& condition, int milliseconds = tsupport::kConditionWaitMs)
{
    return tsupport::WaitUntil(condition, milliseconds);
}

// Runs on the GUI thread every millisecond, also inside a modal loop, with the progress dialog
// that is a child of the owner (null while there is none).
// A progress dialog of some work under the owner: not the window's own relief dialog.
inline QProgressDialog* workDialog(QWidget* owner)
{
    for (QProgressDialog* d : owner->findChildren<QProgressDialog*>())
        if (d->objectName() != QLatin1String("reliefProgress"))
            return d;
    return nullptr;
}

class DialogProbe
{
public:
    DialogProbe(QWidget* owner, std::function<void(QProgressDialog*)> step) : m_owner(owner)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, step] {
            if (m_owner)
                step(workDialog(m_owner));
        });
        m_timer.start();
    }

    static void clickCancel(QProgressDialog* dialog)
    {
        if (auto* button = dialog->findChild<QPushButton*>())
            button->click();
    }

private:
    QPointer<QWidget> m_owner;
    QTimer m_timer;
};

// Sees the events of one object as they are sent, before the object handles them.
class EventWatch : public QObject
{
public:
    EventWatch(QObject* watched, std::function<void(QEvent*)> seen)
        : QObject(watched), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent*)> m_seen;
};

} // namespace widgettest
