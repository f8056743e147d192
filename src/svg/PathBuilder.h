#pragma once
// Builds cubic-only paths from drawing commands in user units; lines, quadratics and elliptical
// arcs become cubics. Used for path data and for the basic shapes alike.

#include "svg/SvgImage.h"

#include <QTransform>

#include <string_view>

namespace svg {

class PathBuilder
{
public:
    // POINT_BUDGET is shared by all builders of one parse; once spent, building stops.
    explicit PathBuilder(std::size_t& pointBudget) : m_budget(pointBudget) {}

    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void cubicTo(QPointF c1, QPointF c2, QPointF p);
    void quadTo(QPointF c, QPointF p);
    // An SVG elliptical arc from the current point; degenerate radii make it a line.
    void arcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, QPointF p);
    void close();

    // Reads SVG path data; reading stops at the first error, keeping what came before.
    void appendPathData(std::string_view data);

    bool overBudget() const { return m_overBudget; }
    QPointF currentPoint() const { return m_current; }

    // The finished paths mapped by TRANSFORM with their bounds; paths of one point are dropped.
    std::vector<Path> takePaths(const QTransform& transform);

private:
    void ensureOpen();
    void endPath();
    bool spend(std::size_t points);

    std::size_t& m_budget;
    bool m_overBudget = false;
    std::vector<Path> m_paths;
    Path m_open;
    bool m_isOpen = false;
    QPointF m_current;
    QPointF m_start;
};

} // namespace svg
