/*
 * Turns triangles, line segments and closed outlines into height cells of a relief grid. Outlines
 * go through the tessellator, and its triangles come back to drawTriangle, which splits a triangle
 * at its middle corner; fillEdgePair walks the rows of each half and hands them to fillSpan. Spans
 * and segments reach the grid through reliefView::write, where the view's mode decides between
 * replacing a cell and keeping the higher value. fillTriangleFlat stands apart and writes one
 * value straight into the grid, without a view or clipping.
 */
#include "relief/ReliefDraw.h"

#include "poly/tesselator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace art {

namespace {

std::int32_t roundToCell(double v)
{
    return static_cast<std::int32_t>(std::floor(static_cast<float>(v) + 0.5f));
}

std::int32_t clampColumn(std::int32_t x, std::int32_t width)
{
    return std::min(std::max(x, 0), width - 1);
}

// The column and height where an edge crosses its row (t along the edge in rows).
void edgeAt(const ScanEdge& e, float t, std::int32_t& column, float& z)
{
    // The column is rounded to a cell while the height stays fractional: from column 2 to 7, t =
    // 0.5 gives 2 + floor(3.0) = 5.
    column =
        e.startColumn + static_cast<std::int32_t>(std::floor(t * float(e.endColumn - e.startColumn) + 0.5f));
    z = e.zStart + t * (e.zEnd - e.zStart);
}

// x on the segment a-b at height y, a.y != b.y.
double crossingAt(const Point2d& a, const Point2d& b, double y)
{
    return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
}

} // namespace

reliefView::reliefView(std::shared_ptr<relief> target, std::int32_t drawMode)
    : grid(std::move(target)), mode(drawMode)
{
    if (grid) {
        width = static_cast<std::int32_t>(grid->width());
        height = static_cast<std::int32_t>(grid->height());
    }
}

void reliefView::write(std::int64_t x, std::int64_t y, float z) const
{
    if (mode == 0)
        grid->TrySetf(x, y, z);
    else
        grid->TrySetMaxf(x, y, z);
}

ScanEdge::ScanEdge(float za, std::int32_t xa, std::int32_t ya, float zb, std::int32_t xb, std::int32_t yb)
{
    // Swapping whole corners keeps height, column and row together and makes rows() zero or more,
    // which the search for the longest edge relies on.
    if (ya < yb) {
        zStart = za, startColumn = xa, startRow = ya;
        zEnd = zb, endColumn = xb, endRow = yb;
    } else {
        zStart = zb, startColumn = xb, startRow = yb;
        zEnd = za, endColumn = xa, endRow = ya;
    }
}

ScanSpan::ScanSpan(float za, std::int32_t xa, float zb, std::int32_t xb)
{
    if (xa <= xb) {
        zStart = za, startColumn = xa, zEnd = zb, endColumn = xb;
    } else {
        zStart = zb, startColumn = xb, zEnd = za, endColumn = xa;
    }
}

void fillPolygons(const std::vector<CPolyline2d>& outlines, const std::shared_ptr<relief>& grid, float value)
{
    if (!grid || !grid->hasData())
        return;
    Tesselator& tess = Tesselator::Instance();
    tess.BeginPolygon();
    for (const CPolyline2d& outline : outlines) {
        CPolyline2d contour(outline); // the tessellator simplifies what it is given
        tess.AddContour(contour);
    }
    tess.EndPolygon();

    const reliefView view(grid, 0);
    for (const Triangle2d& t : tess.triangles)
        drawTriangle(view, Point(t.p[0].x, t.p[0].y, value), Point(t.p[1].x, t.p[1].y, value),
                     Point(t.p[2].x, t.p[2].y, value), false);
}

void drawTriangle(const reliefView& view, const Point& p0, const Point& p1, const Point& p2, bool drawEdges)
{
    const Point corners[3] = {p0, p1, p2};
    std::int32_t cx[3];
    std::int32_t cy[3];
    float cz[3];
    for (int k = 0; k < 3; ++k) {
        cx[k] = roundToCell(corners[k].x);
        cy[k] = roundToCell(corners[k].y);
        cz[k] = static_cast<float>(corners[k].z);
    }
    const ScanEdge edges[3] = {ScanEdge(cz[0], cx[0], cy[0], cz[1], cx[1], cy[1]),
                               ScanEdge(cz[1], cx[1], cy[1], cz[2], cx[2], cy[2]),
                               ScanEdge(cz[2], cx[2], cy[2], cz[0], cx[0], cy[0])};
    // The edge with the most rows spans the whole triangle, and the other two meet at the middle
    // corner. With corners on rows 0, 4 and 10 the edges have 4, 6 and 10 rows: the third is
    // paired with the first for rows 0 to 3 and with the second for rows 4 to 9.
    int longest = 0;
    for (int k = 1; k < 3; ++k)
        if (edges[k].rows() > edges[longest].rows())
            longest = k;
    fillEdgePair(view, edges[longest], edges[(longest + 1) % 3]);
    fillEdgePair(view, edges[longest], edges[(longest + 2) % 3]);

    if (drawEdges)
        for (int k = 0; k < 3; ++k) {
            const Point& a = corners[k];
            const Point& b = corners[(k + 1) % 3];
            drawSegment(view, Point2d(a.x, a.y), Point2d(b.x, b.y), static_cast<float>(a.z),
                        static_cast<float>(b.z));
        }
}

void fillEdgePair(const reliefView& view, const ScanEdge& longEdge, const ScanEdge& shortEdge)
{
    if (longEdge.rows() == 0 || shortEdge.rows() <= 0)
        return;
    const float stepS = 1.0f / float(shortEdge.rows());
    const float stepL = 1.0f / float(longEdge.rows());
    for (std::int32_t i = shortEdge.startRow; i < shortEdge.endRow; ++i) {
        std::int32_t xs = 0;
        std::int32_t xl = 0;
        float zs = 0.0f;
        float zl = 0.0f;
        // Each edge counts t from its own start row: at row 4, a long edge on rows 0 to 10 has t =
        // 0.4 while a short edge starting there has t = 0.
        edgeAt(shortEdge, float(i - shortEdge.startRow) * stepS, xs, zs);
        edgeAt(longEdge, float(i - longEdge.startRow) * stepL, xl, zl);
        ScanSpan span(zs, xs, zl, xl);
        // Clamping follows the ordering done by ScanSpan. A span wholly left of the grid, say
        // columns -5 to -2, becomes 0 to 0 and fillSpan drops it.
        span.startColumn = clampColumn(span.startColumn, view.width);
        span.endColumn = clampColumn(span.endColumn, view.width);
        fillSpan(view, span, i);
    }
}

void drawSegment(const reliefView& view, const Point2d& a, const Point2d& b, float za, float zb)
{
    const float ax = static_cast<float>(a.x);
    const float ay = static_cast<float>(a.y);
    const float bx = static_cast<float>(b.x);
    const float by = static_cast<float>(b.y);
    if (ax == bx && ay == by) {
        view.write(static_cast<std::int64_t>(ax), static_cast<std::int64_t>(ay), std::max(za, zb));
        return;
    }
    // Walk the longer axis one cell at a time; (u, v) are the coordinates along and across it.
    const bool alongX = std::fabs(bx - ax) > std::fabs(by - ay);
    // Ties go to y, and since the ends differ the chosen axis has a non-zero length, so ub - ua
    // can be a divisor.
    const float ua = alongX ? ax : ay;
    const float ub = alongX ? bx : by;
    const float va = alongX ? ay : ax;
    const float vb = alongX ? by : bx;
    const float hi = std::max(ua, ub);
    // The walk goes upwards in u even when b is the lower end. With ua = 8 and ub = 2, the first
    // step u = 2 gives a ratio of 1, which is b's position and height.
    for (float u = std::min(ua, ub); u <= hi; u += 1.0f) {
        const float v = va + (vb - va) / (ub - ua) * (u - ua);
        const float z = za + (u - ua) / (ub - ua) * (zb - za);
        const auto cu = static_cast<std::int64_t>(u);
        const auto cv = static_cast<std::int64_t>(v);
        if (alongX)
            view.write(cu, cv, z);
        else
            view.write(cv, cu, z);
    }
}

void fillSpan(const reliefView& view, const ScanSpan& span, std::int32_t row)
{
    if (row < 0 || row > view.height || span.endColumn <= span.startColumn)
        return;
    // Both ends are written: columns 2 to 6 with heights 0 to 4 use a step of 0.25 and receive 0,
    // 1, 2, 3 and 4.
    const float step = 1.0f / float(span.endColumn - span.startColumn);
    float s = 0.0f;
    for (std::int32_t j = span.startColumn; j <= span.endColumn; ++j, s += step)
        view.write(j, row, span.zStart + (span.zEnd - span.zStart) * s);
}

void fillTriangleFlat(const Point2d& p0, const Point2d& p1, const Point2d& p2, relief& grid, float value)
{
    Point2d c[3] = {p0, p1, p2};
    std::sort(std::begin(c), std::end(c), [](const Point2d& l, const Point2d& r) { return l.y < r.y; });
    // Truncation can start on a row below the lowest corner, so y is clamped before edges are
    // crossed: corners from y = 1.6 to 3.2 cover rows 1 to 3, and row 1 is measured at 1.6.
    const auto first = static_cast<std::int64_t>(c[0].y);
    for (std::int64_t row = first; static_cast<double>(row) <= c[2].y; ++row) {
        const double y = std::min(std::max(static_cast<double>(row), c[0].y), c[2].y);
        double left = 0.0;
        double right = 0.0;
        if (c[2].y == c[0].y) {
            left = std::min({c[0].x, c[1].x, c[2].x});
            right = std::max({c[0].x, c[1].x, c[2].x});
        } else {
            // c[0] to c[2] spans all the rows, while the other side changes edge at c[1]. The
            // tests keep crossingAt from dividing by 0; c[1].x serves when the upper edge is
            // level.
            left = crossingAt(c[0], c[2], y);
            if (y < c[1].y)
                right = crossingAt(c[0], c[1], y);
            else if (c[2].y > c[1].y)
                right = crossingAt(c[1], c[2], y);
            else
                right = c[1].x;
            if (left > right)
                std::swap(left, right);
        }
        const auto from = static_cast<std::int64_t>(std::floor(left + 0.5));
        const auto to = static_cast<std::int64_t>(std::floor(right + 0.5));
        for (std::int64_t x = from; x <= to; ++x)
            grid.Setf(x, row, value);
    }
}

} // namespace art
