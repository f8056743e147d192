/*
 * Replays a stored cut: each record turns its own data into calls on a COutput, so calculated
 * moves can be written to a stream again without a new calculation.
 */
#include "mops/Move.h"

#include "geom/polyline/Polyline.h"
#include "machining/Output.h"

CMove::~CMove() = default;

void CXYRapidMove::Output(COutput& out) const
{
    out.RapidXY(Point(m_target));
}

void CPlungeMove::Output(COutput& out) const
{
    out.Plunge(m_z);
}

void CDrillMove::Output(COutput& out) const
{
    out.Drill(m_z);
}

void CRetractMove::Output(COutput& out) const
{
    out.Retract();
}

void CSetFeedrate::Output(COutput& out) const
{
    out.SetFeedrate(m_rate);
}

void CCommentMove::Output(COutput& out) const
{
    out.Comment(m_text.c_str());
}

void CArcMoveXY::Output(COutput& out) const
{
    out.ArcXY(Point(m_centre), Point(m_start), Point(m_end), m_counterClockwise);
}

CMultiLinearMove::CMultiLinearMove(const Pointf& first) : m_points{first} {}

// An empty polyline gives a record whose Output writes nothing.
CMultiLinearMove::CMultiLinearMove(const CPolyline& polyline)
{
    m_points.reserve(polyline.Size());
    for (const Point& p : polyline.GetPoints())
        m_points.emplace_back(p);
}

// The first point is sent as a linear move too, so the tool travels to it in a line from wherever
// it stands.
void CMultiLinearMove::Output(COutput& out) const
{
    for (const Pointf& p : m_points)
        out.Linear(Point(p));
}
