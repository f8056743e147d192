/*
 * Adds up a stream of moves: each target has the origin subtracted where needed, then feedTo or
 * rapidTo books the distance that moveTo measures from the last position. Rates and retract height
 * must be set before the moves that use them.
 */
#include "toolpaths/CalcTimeOutput.h"

double CCalcTimeOutput::moveTo(const Point& target)
{
    const double length = m_moveCount > 0 ? m_position.Distance(target) : 0.0;
    m_position = target;
    ++m_moveCount;
    return length;
}

void CCalcTimeOutput::feedTo(const Point& target, double rate)
{
    const double length = moveTo(target);
    m_feedDistance += length;
    // 300 mm at 600 mm/min adds 0.5 minutes; without a positive rate only the distance counts.
    if (rate > 0.0)
        m_feedTime += length / rate;
}

void CCalcTimeOutput::rapidTo(const Point& target)
{
    m_rapidDistance += moveTo(target);
}

void CCalcTimeOutput::Retract()
{
    feedTo(Point(m_position.x, m_position.y, m_retractHeight), m_feedRate);
}

void CCalcTimeOutput::Plunge(double z)
{
    feedTo(Point(m_position.x, m_position.y, z - m_origin.z), m_plungeRate);
}

void CCalcTimeOutput::Rapid(const Point& target)
{
    rapidTo(target - m_origin);
}

void CCalcTimeOutput::RapidXY(const Point& target)
{
    rapidTo(target - m_origin);
}

void CCalcTimeOutput::RapidZ(double z)
{
    rapidTo(Point(m_position.x, m_position.y, z - m_origin.z));
}

void CCalcTimeOutput::Linear(const Point& target)
{
    feedTo(target - m_origin, m_feedRate);
}

void CCalcTimeOutput::ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise)
{
    ArcToLines(centre, start, end, counterClockwise, 0.001);
}

bool CCalcTimeOutput::Reset()
{
    m_rapidDistance = 0.0;
    m_feedDistance = 0.0;
    m_feedTime = 0.0;
    // Makes the next move position only, so the kept position adds no distance.
    m_moveCount = 0;
    return true;
}

double CCalcTimeOutput::estimate() const
{
    // 3 minutes of feed and 10000 mm of rapids give 3 + 2 = 5.
    return m_feedTime > 0.0 ? m_feedTime + rapidTime() : m_feedTime;
}
