/*
 * Tests the thinning of line strips to a tolerance and the pixel scale of a view. Lines gathers
 * strips in the flat arrays that simplifyLineStrips takes and returns its result as pairs of
 * vertex indices, two per segment. The helpers then measure that result independently:
 * worstDistance finds the vertex left furthest from the drawn segments, and breaks counts where
 * the chain is interrupted. The last case compares pixelsPerUnit with points projected by hand.
 */
#include "simulation/render/LineSimplifier.h"

#include <doctest/doctest.h>

#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace sim;

namespace {

struct Lines
{
    std::vector<float> vertices;
    // One past the last vertex of each strip, counted over all strips: two strips of two vertices
    // give 2 and 4. A strip starts where the one before ended.
    std::vector<int> ends;

    void strip(const std::vector<QVector3D>& points)
    {
        for (const QVector3D& p : points) {
            vertices.push_back(p.x());
            vertices.push_back(p.y());
            vertices.push_back(p.z());
        }
        ends.push_back(static_cast<int>(vertices.size() / 3));
    }
    QVector3D at(std::uint32_t v) const
    {
        return {vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]};
    }

    std::vector<std::uint32_t> simplified(float tolerance) const
    {
        std::vector<std::uint32_t> segments;
        simplifyLineStrips(vertices.data(), ends, tolerance, segments);
        return segments;
    }
};

float distanceToSegment(const QVector3D& p, const QVector3D& a, const QVector3D& b)
{
    const QVector3D d = b - a;
    const float length2 = d.lengthSquared();
    // Clamping keeps the nearest point between the ends, and a segment of no length is treated as
    // the point a, which avoids dividing by zero.
    const float t = length2 > 0 ? std::clamp(QVector3D::dotProduct(p - a, d) / length2, 0.0f, 1.0f) : 0.0f;
    return (p - (a + t * d)).length();
}

// The furthest any vertex of LINES lies from the simplified segments.
float worstDistance(const Lines& lines, const std::vector<std::uint32_t>& segments)
{
    float worst = 0;
    for (std::uint32_t v = 0; v < lines.vertices.size() / 3; ++v) {
        // Stays infinite if there are no segments, so an empty result fails any tolerance instead
        // of passing as exact.
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t s = 0; s < segments.size(); s += 2)
            best = std::min(best,
                            distanceToSegment(lines.at(v), lines.at(segments[s]), lines.at(segments[s + 1])));
        worst = std::max(worst, best);
    }
    return worst;
}

// Segments that do not start where the one before ended.
int breaks(const std::vector<std::uint32_t>& segments)
{
    // Starts at the second segment, since the first has none before it; the end of the previous
    // segment is at s - 1.
    int count = 0;
    for (std::size_t s = 2; s < segments.size(); s += 2)
        count += segments[s] != segments[s - 1];
    return count;
}

} // namespace

TEST_CASE("simplified lines keep every vertex within the tolerance and run on as one chain")
{
    Lines wave;
    std::vector<QVector3D> points;
    for (int k = 0; k <= 2000; ++k)
        points.emplace_back(0.05f * k, std::sin(0.05f * k), 0.3f * std::cos(0.11f * k));
    wave.strip(points);

    // The 2001 points make 2000 full segments, so even the finest tolerance must drop some, and
    // each coarser one must drop more.
    std::size_t previous = 2000;
    for (const float tolerance : {0.001f, 0.01f, 0.1f}) {
        CAPTURE(tolerance);
        const auto segments = wave.simplified(tolerance);
        REQUIRE(!segments.empty());
        CHECK(segments.front() == 0);
        CHECK(segments.back() == 2000);
        CHECK(breaks(segments) == 0);
        // The small factor leaves room for float rounding in the measurement.
        CHECK(worstDistance(wave, segments) <= tolerance * 1.0001f);
        CHECK(segments.size() / 2 < previous);
        previous = segments.size() / 2;
    }
}

TEST_CASE("a vertex and a gap count against the tolerance on both sides of it")
{
    const float tolerance = 0.1f;
    // A bend just beyond the tolerance stays, just within it goes.
    for (const auto& [offset, kept] : {std::pair{1.02f, 2u}, std::pair{0.98f, 1u}}) {
        CAPTURE(offset);
        Lines bend;
        // The middle vertex lies 0.102 or 0.098 from the straight line between the ends, against a
        // tolerance of 0.1.
        bend.strip({{0, 0, 0}, {1, offset * tolerance, 0}, {2, 0, 0}});
        CHECK(bend.simplified(tolerance).size() / 2 == kept);
    }
    // Two strips in line: a gap within the tolerance is bridged, a wider one is not.
    for (const auto& [gap, segments] : {std::pair{0.98f, 1u}, std::pair{1.02f, 2u}}) {
        CAPTURE(gap);
        Lines two;
        two.strip({{0, 0, 0}, {1, 0, 0}});
        // When the gap of 0.098 is bridged, all four vertices lie on one line and a single segment
        // is left; at 0.102 each strip keeps its own.
        two.strip({{1 + gap * tolerance, 0, 0}, {2, 0, 0}});
        CHECK(two.simplified(tolerance).size() / 2 == segments);
    }
}

TEST_CASE("strips of one vertex run on into the next, and long chains stay whole")
{
    // As the full lines draw them: the lone vertex starts the next strip.
    Lines lone;
    lone.strip({{0, 0, 0}});
    lone.strip({{1, 1, 0}, {2, 0, 0}});
    // Even at tolerance 0 the vertex alone in its strip is joined to the next strip, giving 0-1
    // and then 1-2.
    CHECK(lone.simplified(0) == std::vector<std::uint32_t>{0, 1, 1, 2});

    // A zig-zag far longer than a chain is cut into: every corner is needed, and the cut joins.
    Lines zigzag;
    std::vector<QVector3D> points;
    for (int k = 0; k < 5000; ++k)
        points.emplace_back(float(k), k % 2 ? 1.0f : 0.0f, 0.0f);
    zigzag.strip(points);
    const auto segments = zigzag.simplified(0.1f);
    // Each inner corner lies 1 away from the line between its neighbours, ten times the tolerance,
    // so all 4999 segments of the 5000 points must survive.
    CHECK(segments.size() / 2 == 4999);
    CHECK(breaks(segments) == 0);
}

TEST_CASE("pixels per unit bound what a unit step moves on the screen, nearest first")
{
    QMatrix4x4 projection;
    projection.perspective(14, 4.0f / 3.0f, 1, 1000);
    QMatrix4x4 modelView;
    modelView.translate(0, 0, -400);
    modelView.rotate(35, 1, 0.3f, 0);
    const QSizeF viewport(800, 600);
    // Divides by w and scales by half the viewport, 400 by 300. The sign of y does not matter, as
    // only lengths of differences are used.
    const auto pixel = [&](const QVector3D& p) {
        const QVector4D c = projection * modelView * QVector4D(p, 1);
        return QVector2D(c.x() / c.w() * 400, c.y() / c.w() * 300);
    };

    vx::Bounds box;
    box.Include(Point(-100, -80, -10));
    box.Include(Point(100, 80, 20));
    const float bound = pixelsPerUnit(projection, modelView, viewport, box);
    float moved = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the number choose the sides in x, y and z: corner 5 is (100, -80, 20).
        const QVector3D p(corner & 1 ? 100 : -100, corner & 2 ? 80 : -80, corner & 4 ? 20 : -10);
        for (const QVector3D& step : {QVector3D(0.01f, 0, 0), QVector3D(0, 0.01f, 0), QVector3D(0, 0, 0.01f)})
            moved = std::max(moved, (pixel(p + step) - pixel(p)).length() / 0.01f);
    }
    INFO("bound " << bound << " moved " << moved);
    CHECK(bound >= moved);
    // Keeps the bound useful: one that is far too large would pass the check above but keep more
    // segments than the view needs.
    CHECK(bound < 1.5f * moved);

    // Further away, fewer pixels; a box that reaches the eye, or none, needs every segment.
    QMatrix4x4 further;
    further.translate(0, 0, -800);
    further.rotate(35, 1, 0.3f, 0);
    CHECK(pixelsPerUnit(projection, further, viewport, box) < bound);
    QMatrix4x4 inside;
    // Puts the box at -15 to 15 along the view axis, so it spans the eye at 0, where the scale has
    // no finite limit.
    inside.translate(0, 0, -5);
    CHECK(std::isinf(pixelsPerUnit(projection, inside, viewport, box)));
    CHECK(std::isinf(pixelsPerUnit(projection, modelView, viewport, vx::Bounds())));
}
