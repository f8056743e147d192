/*
 * The motion overrides all go through one private helper, which appends a formatted line to the
 * text, records the move and updates the current position, so text and move list stay in step.
 * Moves given only a Z take their X and Y from that position. The free functions build outlines
 * and store them in a test document under an id, ready for a toolpath to find.
 */
#pragma once
// A move sink that writes plain G-code text and keeps the moves, and shapes for the drilling,
// keyhole and facing tests.

#include "machining/NullOutput.h"
#include "toolpath_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace holes {

struct Move
{
    char kind; // 'R' rapid, 'Z' rapid in Z, 'P' plunge, 'L' linear
    Point p;
};

class GcodeOutput : public CNullOutput
{
public:
    void Rapid(const Point& p) override { move('R', p, "G0 X%.4f Y%.4f Z%.4f\n", p.x, p.y, p.z); }
    void RapidZ(double z) override { move('Z', Point(m_at.x, m_at.y, z), "G0 Z%.4f\n", z); }
    void Plunge(double z) override
    {
        move('P', Point(m_at.x, m_at.y, z), "G1 Z%.4f F%.1f\n", z, m_plunge);
        // Gets one entry per plunge or linear move and none for rapids, so its indexes do not
        // match those of moves.
        feedUsed.push_back(m_plunge);
    }
    void Linear(const Point& p) override
    {
        move('L', p, "G1 X%.4f Y%.4f Z%.4f F%.1f\n", p.x, p.y, p.z, m_feed);
        feedUsed.push_back(m_feed);
    }
    // Writes no text by itself: the rate shows up as the F word of the next linear moves.
    void SetFeedrate(double r) override { m_feed = r; }
    void SetPlungeRate(double r) override { m_plunge = r; }
    bool SetTool(std::shared_ptr<const CTool>) override
    {
        ++tools;
        return true;
    }
    bool Comment(const std::string& text) override
    {
        comments.push_back(text);
        return true;
    }
    bool Comment(const char* text) override { return Comment(std::string(text)); }

    // The moves as a whole program for rs274.
    std::string program() const { return "G21 G90 G17\n" + text + "M2\n"; }

    std::vector<Move> moves;
    std::vector<double> feedUsed;
    std::vector<std::string> comments;
    std::string text;
    int tools = 0;

private:
    // Callers build p from the old m_at before it is replaced here: after a rapid to (3, 4, 5),
    // Plunge(-2) records 'P' at (3, 4, -2).
    template <class... A> void move(char kind, const Point& p, const char* format, A... a)
    {
        char line[160];
        std::snprintf(line, sizeof line, format, a...);
        text += line;
        m_at = p;
        moves.push_back({kind, p});
    }
    Point m_at{0, 0, 0};
    double m_feed = 0.0;
    double m_plunge = 0.0;
};

inline CPolyline2d addCircle(fixture::TestDocument& doc, const QString& id, double cx, double cy, double r)
{
    CPolyline2d p;
    // Steps of 10 degrees end at 350. The chords run inside the true circle by up to 0.4 % of r,
    // about 0.04 for r = 10.
    for (int i = 0; i < 36; ++i)
        p.Add(cx + r * std::cos(i * M_PI / 18), cy + r * std::sin(i * M_PI / 18));
    // Repeating the stored first point closes the outline exactly, which computing the point at
    // 360 degrees might miss by rounding.
    p.Add(p.GetPoints().front());
    doc.elements.insert(id, PathGeometry::fromPolyline(p));
    return p;
}

// Adds no closing point, so a closed outline needs its first point repeated at the end of points.
// An id already in the document gets the new geometry.
inline CPolyline2d addPolyline(fixture::TestDocument& doc, const QString& id,
                               const std::vector<Point2d>& points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.Add(q);
    doc.elements.insert(id, PathGeometry::fromPolyline(p));
    return p;
}

inline ToolpathTile tile(double x0, double y0, double x1, double y1)
{
    ToolpathTile t;
    t.min = Point2d(x0, y0);
    t.max = Point2d(x1, y1);
    t.valid = true;
    return t;
}

// The Z of every move of one kind, in order.
inline std::vector<double> zOf(const std::vector<Move>& moves, char kind)
{
    std::vector<double> out;
    for (const Move& m : moves)
        if (m.kind == kind)
            out.push_back(m.p.z);
    return out;
}

} // namespace holes
