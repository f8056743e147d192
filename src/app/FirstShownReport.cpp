/*
 * Reports once when a window has first been exposed and painted. onFirstShown attaches an event
 * filter to the native window; the filter takes itself off at the first real expose, lets the
 * event through and reports from the event loop afterwards. reportFirstShownIfAsked uses this to
 * print the time and can then end the program.
 */
#include "app/FirstShownReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

class FirstExposeFilter : public QObject
{
public:
    FirstExposeFilter(QWindow* window, std::function<void(qint64)> report)
        : QObject(window), m_window(window), m_report(std::move(report))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt also sends an expose event when a window becomes hidden, so isExposed has to confirm
        // that it is showing.
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            // Removed before the timer is set, so a second expose cannot queue a second report.
            m_window->removeEventFilter(this);
            // The widget paints while it handles this expose: the report waits until that is done.
            QTimer::singleShot(0, this, [this] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                m_report(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
                deleteLater();
            });
        }
        return false;
    }

private:
    QWindow* const m_window;
    std::function<void(qint64)> m_report;
};

} // namespace

void onFirstShown(QWidget* window, std::function<void(qint64 epochMicroseconds)> report)
{
    if (!window || !window->windowHandle() || !report)
        return;
    new FirstExposeFilter(window->windowHandle(), std::move(report));
}

void reportFirstShownIfAsked(QWidget* window)
{
    if (!qEnvironmentVariableIsSet("QUARVEL_REPORT_SHOWN"))
        return;
    const bool exitAfter = qgetenv("QUARVEL_REPORT_SHOWN") == "exit";
    onFirstShown(window, [exitAfter](qint64 at) {
        std::printf("quarvel shown %lld cpu-ms %.1f\n", static_cast<long long>(at),
                    1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
        // Output to a pipe is usually buffered, so the line is pushed out at once for whoever
        // reads it.
        std::fflush(stdout);
        if (exitAfter)
            QCoreApplication::exit(0);
    });
}
