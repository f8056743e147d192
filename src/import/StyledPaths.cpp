#include "import/StyledPaths.h"

#include <algorithm>
#include <cmath>

namespace importlib::DxfImport {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kQuarterTurn = 1.5707963267948966;
// Radii and chords below this are degenerate.
constexpr double kArcTolerance = 1e-6;
// How far below 1 the ratio of half chord to radii may be and still count as a half turn: the
// rounding of a half turn's end points stays far below it, and an arc this close to a half turn
// has its centre within 1e-6 of its radius from the chord's midpoint.
constexpr double kHalfTurnTolerance = 1e-12;

struct Context
{
    Transform2D transform;
    double opacity = 1.0;
    bool visible = true;
};

Context enter(const Context& outer, const ImportGroup& group)
{
    return {outer.transform * group.transform, outer.opacity * group.style.opacity,
            outer.visible && group.style.visible};
}

// Elliptical arc (SVG endpoint form) from P0 to cubic Béziers in its own coordinates, each point
// mapped by M on the way out. The centre parametrisation is the one of SVG's implementation notes
// (appendix F.6); the control distance k·E'(t) makes each piece exact at its ends and middle.
void arcToCubics(Vec2 p0, const ArcTo& arc, const Transform2D& m, std::vector<PathSegment>& out)
{
    const Vec2 p1{arc.x, arc.y};
    double rx = arc.rx;
    double ry = arc.ry;
    if (rx < kArcTolerance || ry < kArcTolerance) {
        const Vec2 end = m.apply(p1);
        out.push_back(LineTo{end.x, end.y});
        return;
    }
    if (std::fabs(p0.x - p1.x) < kArcTolerance && std::fabs(p0.y - p1.y) < kArcTolerance)
        return;
    const double phi = arc.rotation * kPi / 180.0;
    const double cphi = std::cos(phi);
    const double sphi = std::sin(phi);
    const double hx = (p0.x - p1.x) / 2.0;
    const double hy = (p0.y - p1.y) / 2.0;
    const double xp = cphi * hx + sphi * hy;
    const double yp = -sphi * hx + cphi * hy;

    // Radii too small for the chord grow until the arc spans it exactly; the centre is then the
    // chord's midpoint. Computing it from the radii would subtract nearly equal squares,
    // and the square root of that rounding moved the centre by up to 1e-3 of the radius. Half
    // turns written as such (every circle and ellipse of the SVG reader) land within rounding of
    // the limit from either side, and are taken as spanning it too.
    const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
    const bool spansChord = lambda > 1.0 - kHalfTurnTolerance;
    if (lambda > 1.0) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double denominator = rx2 * yp * yp + ry2 * xp * xp;
    double c = 0.0;
    if (denominator > 0.0 && !spansChord)
        c = std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * yp * yp - ry2 * xp * xp) / denominator));
    if (arc.largeArc == arc.sweep)
        c = -c;
    const double cxp = c * rx * yp / ry;
    const double cyp = -c * ry * xp / rx;

    const double ax = (xp - cxp) / rx;
    const double ay = (yp - cyp) / ry;
    const double bx = (-xp - cxp) / rx;
    const double by = (-yp - cyp) / ry;
    // The angles of a and b, and the signed angle between them. acos of the normalised cosine
    // (negated for a negative sine) is the same angle, but near a half or a whole turn it keeps
    // only half of the digits; atan2 keeps them all.
    const double lengthA = std::sqrt(ax * ax + ay * ay);
    const double lengthB = std::sqrt(bx * bx + by * by);
    const double theta1 = lengthA > 0.0 ? std::atan2(ay, ax) : 0.0;
    double delta = lengthA * lengthB > 0.0 ? std::atan2(ax * by - ay * bx, ax * bx + ay * by) : 0.0;
    if (!arc.sweep && delta > 0.0)
        delta -= kTwoPi;
    else if (arc.sweep && delta < 0.0)
        delta += kTwoPi;

    const double centreX = cphi * cxp - sphi * cyp + (p0.x + p1.x) / 2.0;
    const double centreY = sphi * cxp + cphi * cyp + (p0.y + p1.y) / 2.0;
    // A sweep is at most a full turn, so at most four pieces; anything else (a value that is not
    // finite) is treated as one piece rather than trusted as a count.
    const double steps = std::ceil(std::fabs(delta) / kQuarterTurn);
    const int n = steps >= 1.0 && steps <= 8.0 ? static_cast<int>(steps) : 1;
    const double step = delta / static_cast<double>(n);
    const double halfTan = std::tan(step / 2.0);
    const double k = (std::sqrt(4.0 + 3.0 * halfTan * halfTan) - 1.0) * std::sin(step) / 3.0;

    const auto point = [&](double t) {
        const double ct = std::cos(t);
        const double st = std::sin(t);
        return Vec2{centreX + rx * ct * cphi - ry * st * sphi, centreY + rx * ct * sphi + ry * st * cphi};
    };
    const auto tangent = [&](double t) {
        const double ct = std::cos(t);
        const double st = std::sin(t);
        return Vec2{-rx * st * cphi - ry * ct * sphi, -rx * st * sphi + ry * ct * cphi};
    };
    for (int i = 0; i < n; ++i) {
        const double t1 = theta1 + static_cast<double>(i) * step;
        const double t2 = t1 + step;
        const Vec2 e1 = point(t1);
        const Vec2 d1 = tangent(t1);
        const Vec2 e2 = point(t2);
        const Vec2 d2 = tangent(t2);
        const Vec2 c1 = m.apply({e1.x + k * d1.x, e1.y + k * d1.y});
        const Vec2 c2 = m.apply({e2.x - k * d2.x, e2.y - k * d2.y});
        // The last piece ends exactly where the arc does, so that the path stays joined.
        const Vec2 end = m.apply(i + 1 == n ? p1 : e2);
        out.push_back(CubicTo{c1.x, c1.y, c2.x, c2.y, end.x, end.y});
    }
}

// Maps the segments of one subpath; the current point stays in the shape's own coordinates.
class SegmentMapper
{
public:
    explicit SegmentMapper(const Transform2D& m)
        : m_m(m), m_linearIdentity(m.isLinearIdentity()), m_convertArcs(m.isNotUniformScale()),
          m_radiusScale(std::sqrt(std::fabs(m.a * m.d - m.b * m.c)))
    {}

    ImportSubpath map(const ImportSubpath& subpath)
    {
        ImportSubpath mapped;
        mapped.closed = subpath.closed;
        m_out = &mapped.segments;
        m_current = {};
        for (const PathSegment& segment : subpath.segments)
            std::visit(*this, segment);
        m_out = nullptr;
        return mapped;
    }

    void operator()(const MoveTo& s)
    {
        const Vec2 p = m_m.apply({s.x, s.y});
        m_out->push_back(MoveTo{p.x, p.y});
        m_current = {s.x, s.y};
    }
    void operator()(const LineTo& s)
    {
        const Vec2 p = m_m.apply({s.x, s.y});
        m_out->push_back(LineTo{p.x, p.y});
        m_current = {s.x, s.y};
    }
    void operator()(const CubicTo& s)
    {
        const Vec2 c1 = m_m.apply({s.x1, s.y1});
        const Vec2 c2 = m_m.apply({s.x2, s.y2});
        const Vec2 p = m_m.apply({s.x, s.y});
        m_out->push_back(CubicTo{c1.x, c1.y, c2.x, c2.y, p.x, p.y});
        m_current = {s.x, s.y};
    }
    void operator()(const QuadTo& s)
    {
        const Vec2 c = m_m.apply({s.x1, s.y1});
        const Vec2 p = m_m.apply({s.x, s.y});
        m_out->push_back(QuadTo{c.x, c.y, p.x, p.y});
        m_current = {s.x, s.y};
    }
    void operator()(const ArcTo& s)
    {
        if (m_convertArcs) {
            arcToCubics(m_current, s, m_m, *m_out);
        } else {
            const Vec2 p = m_m.apply({s.x, s.y});
            ArcTo mapped = s;
            mapped.x = p.x;
            mapped.y = p.y;
            if (!m_linearIdentity) {
                mapped.rx *= m_radiusScale;
                mapped.ry *= m_radiusScale;
            }
            m_out->push_back(mapped);
        }
        m_current = {s.x, s.y};
    }
    void operator()(const ClosePath&) { m_out->push_back(ClosePath{}); }

private:
    Transform2D m_m;
    bool m_linearIdentity;
    bool m_convertArcs;
    double m_radiusScale;
    std::vector<PathSegment>* m_out = nullptr;
    Vec2 m_current;
};

void visit(const ImportElement& element, const Context& context, StyledPaths& out);

void visitGroup(const ImportGroup& group, const Context& context, StyledPaths& out)
{
    const Context inner = enter(context, group);
    if (!inner.visible)
        return;
    for (const ImportElement& child : group.children)
        visit(child, inner, out);
}

void visitShape(const ImportShape& shape, const Context& context, StyledPaths& out)
{
    if (!context.visible || !shape.style.visible)
        return;
    const Transform2D m = context.transform * shape.transform;
    StyledPath path;
    path.id = shape.id;
    path.layer = shape.layer;
    path.line = shape.line;
    path.style = shape.style;
    path.style.opacity = context.opacity * shape.style.opacity;
    if (m.isIdentity()) {
        path.subpaths = shape.subpaths;
    } else {
        SegmentMapper mapper(m);
        path.subpaths.reserve(shape.subpaths.size());
        for (const ImportSubpath& subpath : shape.subpaths)
            path.subpaths.push_back(mapper.map(subpath));
    }
    out.paths.push_back(std::move(path));
}

// Images are emitted whatever the visibility: they carry no style of their own.
void visitImage(const ImportImage& image, const Context& context, StyledPaths& out)
{
    const Transform2D m = context.transform * image.transform;
    StyledImage box;
    box.id = image.id;
    box.layer = image.layer;
    box.line = image.line;
    box.href = image.href;
    if (m.isIdentity()) {
        box.x = image.x;
        box.y = image.y;
        box.width = image.width;
        box.height = image.height;
    } else if (m.isLinearIdentity()) {
        box.x = image.x + m.e;
        box.y = image.y + m.f;
        box.width = image.width;
        box.height = image.height;
    } else {
        const Vec2 corners[4] = {m.apply({image.x, image.y}), m.apply({image.x + image.width, image.y}),
                                 m.apply({image.x + image.width, image.y + image.height}),
                                 m.apply({image.x, image.y + image.height})};
        double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
        for (const Vec2& p : corners) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        box.x = minX;
        box.y = minY;
        box.width = maxX - minX;
        box.height = maxY - minY;
    }
    out.images.push_back(std::move(box));
}

void visit(const ImportElement& element, const Context& context, StyledPaths& out)
{
    if (const auto* group = std::get_if<ImportGroup>(&element.node))
        visitGroup(*group, context, out);
    else if (const auto* shape = std::get_if<ImportShape>(&element.node))
        visitShape(*shape, context, out);
    else if (const auto* image = std::get_if<ImportImage>(&element.node))
        visitImage(*image, context, out);
}

} // namespace

StyledPaths pathsFromResult(const ImportResult& result)
{
    return pathsFromGroup(result.root, Transform2D::identity(), ImportStyle());
}

StyledPaths pathsFromGroup(const ImportGroup& group, const Transform2D& base, const ImportStyle& baseStyle)
{
    StyledPaths out;
    const Context inner = enter({base, baseStyle.opacity, baseStyle.visible}, group);
    for (const ImportElement& child : group.children)
        visit(child, inner, out);
    return out;
}

} // namespace importlib::DxfImport
