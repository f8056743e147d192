#pragma once
// A toolpath manager countdown on a clock the test moves by hand: it expires, once, when advance
// reaches the time it was started for.

#include "toolpaths/ToolpathCountdown.h"

#include <QtGlobal>

class ManualCountdown : public ToolpathCountdown
{
public:
    void start(int ms) override
    {
        m_deadline = m_now + ms;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    void advance(int ms)
    {
        m_now += ms;
        if (m_active && m_now >= m_deadline) {
            m_active = false;
            emit expired();
        }
    }
    qint64 now() const { return m_now; }

private:
    qint64 m_now = 0;
    qint64 m_deadline = 0;
    bool m_active = false;
};
