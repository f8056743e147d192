/*
 * Polls a condition with a millisecond's pause between tries, testing it before the clock, so even
 * a timeout of 0 checks it once.
 */
#include "conditionwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

namespace tsupport {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool serve = app && QThread::currentThread() == app->thread();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        if (serve) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // processEvents alone leaves deferred deletions pending, so deleteLater objects would
            // outlive the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QThread::msleep(1);
    }
    return true;
}

} // namespace tsupport
