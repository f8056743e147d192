#include "toolpaths/ToolpathCountdown.h"

WallCountdown::WallCountdown(QObject* parent) : ToolpathCountdown(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WallCountdown::onTimeout);
}

void WallCountdown::start(int ms)
{
    m_ms = ms;
    m_since.start();
    m_timer.start(ms);
}

void WallCountdown::stop()
{
    m_timer.stop();
}

void WallCountdown::onTimeout()
{
    // Qt's timers may fire a little early, even precise ones: wait out the rest.
    const qint64 left = m_ms - m_since.elapsed();
    if (left > 0) {
        m_timer.start(static_cast<int>(left));
        return;
    }
    emit expired();
}
