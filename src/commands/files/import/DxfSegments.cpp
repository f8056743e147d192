/*
 * Flattens the reader's nested transforms into plain segments with mapped coordinates. Mapper
 * classifies the matrix once and then visits the segments of a subpath in order: points are simply
 * mapped, while an arc stays an arc only if the matrix keeps circles round, and otherwise becomes
 * cubics. The meaning of a segment's coordinate slots depends on its kind, so the visitors that
 * fill them and endPoint(), which reads them back, must agree. mapShape() and collectPaths() carry
 * this over to shapes and whole groups.
 */
#include "commands/files/import/DxfSegments.h"

#include "cad2d/path.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace dxfsegments {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// How far, relative to the scale, the entries of a linear part may be from a similarity: a
// rotated and scaled block is one only to the rounding of its sines and cosines.
constexpr double kSimilarityTolerance = 1e-9;

enum class Form
{
    Identity,
    Similarity,
    Mirror, // a similarity with a reflection
    General
};

// Only the linear part decides beyond the identity test, so a pure shift counts as Similarity. A
// quarter turn (0, 1, -1, 0) is a Similarity, a flip of x (-1, 0, 0, 1) a Mirror, and a stretch
// (2, 0, 0, 1) is General.
Form formOf(const QTransform& m)
{
    if (m.isIdentity())
        return Form::Identity;
    const double a = m.m11(), b = m.m12(), c = m.m21(), d = m.m22();
    const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
    const double tolerance = kSimilarityTolerance * scale;
    // A linear part of all zeros would pass the tests below, although it has no direction from
    // which to take an angle.
    if (scale <= 0.0)
        return Form::General;
    if (std::fabs(a - d) <= tolerance && std::fabs(b + c) <= tolerance)
        return Form::Similarity;
    if (std::fabs(a + d) <= tolerance && std::fabs(b - c) <= tolerance)
        return Form::Mirror;
    return Form::General;
}

class Mapper
{
public:
    // Scale and angle describe the matrix fully only for a similarity or mirror; the general case
    // does not use them. The angle is the direction in which the x axis ends up.
    explicit Mapper(const QTransform& m)
        : m_m(m), m_form(formOf(m)), m_scale(std::sqrt(std::fabs(m.determinant()))),
          m_angle(std::atan2(m.m12(), m.m11()) * kDegreesPerRadian)
    {}

    Subpath map(const importlib::ImportSubpath& subpath)
    {
        Subpath out;
        out.closed = subpath.closed;
        out.segments.reserve(subpath.segments.size());
        m_out = &out.segments;
        // Each subpath starts afresh, which lets mapShape() use one mapper for all of them.
        m_current = QPointF(0.0, 0.0);
        for (const importlib::PathSegment& segment : subpath.segments)
            std::visit(*this, segment);
        m_out = nullptr;
        return out;
    }

    void operator()(const importlib::MoveTo& s) { point(Kind::Move, s.x, s.y); }
    void operator()(const importlib::LineTo& s) { point(Kind::Line, s.x, s.y); }
    void operator()(const importlib::CubicTo& s)
    {
        const QPointF c1 = map(s.x1, s.y1);
        const QPointF c2 = map(s.x2, s.y2);
        const QPointF end = map(s.x, s.y);
        // Slots for a cubic: both control points, then the end in x2, y2. A quadratic keeps its
        // end in x1, y1, a move or line in x0, y0.
        m_out->push_back({Kind::Cubic, c1.x(), c1.y(), c2.x(), c2.y(), end.x(), end.y(), false, false});
        m_current = QPointF(s.x, s.y);
    }
    void operator()(const importlib::QuadTo& s)
    {
        const QPointF c = map(s.x1, s.y1);
        const QPointF end = map(s.x, s.y);
        m_out->push_back({Kind::Quadratic, c.x(), c.y(), end.x(), end.y(), 0.0, 0.0, false, false});
        m_current = QPointF(s.x, s.y);
    }
    void operator()(const importlib::ArcTo& s)
    {
        if (m_form == Form::General)
            arcAsCubics(s);
        else
            arc(s);
        m_current = QPointF(s.x, s.y);
    }
    void operator()(const importlib::ClosePath&) { m_out->push_back({Kind::Close}); }

private:
    QPointF map(double x, double y) const
    {
        return m_form == Form::Identity ? QPointF(x, y) : m_m.map(QPointF(x, y));
    }

    void point(Kind kind, double x, double y)
    {
        const QPointF p = map(x, y);
        m_out->push_back({kind, p.x(), p.y()});
        m_current = QPointF(x, y);
    }

    void arc(const importlib::ArcTo& s)
    {
        const QPointF end = map(s.x, s.y);
        // An arc keeps its radii in x0, y0, its rotation in x1 and its end in x2, y2.
        Segment out{Kind::Arc, s.rx, s.ry, s.rotation, 0.0, end.x(), end.y(), s.largeArc, s.sweep};
        if (m_form != Form::Identity) {
            out.x0 *= m_scale;
            out.y0 *= m_scale;
            if (m_form == Form::Similarity) {
                // With a turn by 90 degrees and scale 2, radius 3 becomes 6 and rotation 10
                // becomes 100.
                out.x1 = m_angle + s.rotation;
            } else {
                // A reflection reverses the sense of angles, so the rotation is subtracted and the
                // sweep flips. Under a flip of x the matrix angle is 180, and an ellipse axis at
                // 30 degrees ends at 150.
                out.x1 = m_angle - s.rotation;
                out.sweep = !s.sweep;
            }
        }
        m_out->push_back(out);
    }

    // The curve path makes the cubics in the shape's own frame; an affine map of a cubic is the
    // cubic of the mapped control points, so mapping them is exact.
    void arcAsCubics(const importlib::ArcTo& s)
    {
        path piece;
        piece.moveTo(m_current.x(), m_current.y());
        piece.arcTo(s.largeArc, s.sweep, s.x, s.y, s.rx, s.ry, s.rotation);
        piece.transform(m_m);
        // Node 0 is the arc's start, which the segment before has already reached, so output
        // begins at node 1.
        for (int i = 1; i < piece.nodeCount(); ++i) {
            const pathNode& node = piece.node(i);
            if (node.type == pathNode::CUBICTO)
                m_out->push_back({Kind::Cubic, node.cp1.x, node.cp1.y, node.cp2.x, node.cp2.y, node.point.x,
                                  node.point.y, false, false});
            else
                m_out->push_back({Kind::Line, node.point.x, node.point.y});
        }
    }

    QTransform m_m;
    Form m_form;
    double m_scale;
    double m_angle;
    std::vector<Segment>* m_out = nullptr;
    // Kept in the shape's own coordinates, before mapping, because arcAsCubics() builds the arc
    // there and maps it afterwards.
    QPointF m_current;
};

} // namespace

// The six values go in as m11, m12, m21, m22, dx, dy, so x becomes a*x + c*y + e.
QTransform toQTransform(const importlib::Transform2D& t)
{
    return QTransform(t.a, t.b, t.c, t.d, t.e, t.f);
}

Subpath mapSubpath(const importlib::ImportSubpath& subpath, const QTransform& m)
{
    return Mapper(m).map(subpath);
}

// The shape's own transform is applied before the one handed down by its groups.
Path mapShape(const importlib::ImportShape& shape, const QTransform& m)
{
    Path out;
    out.layer = shape.layer;
    Mapper mapper(toQTransform(shape.transform) * m);
    out.subpaths.reserve(shape.subpaths.size());
    for (const importlib::ImportSubpath& subpath : shape.subpaths)
        out.subpaths.push_back(mapper.map(subpath));
    return out;
}

// Depth first, in the order of the children. It appends to out without clearing it, and group
// membership is not recorded.
void collectPaths(const importlib::ImportGroup& group, const QTransform& m, std::vector<Path>& out)
{
    const QTransform inner = toQTransform(group.transform) * m;
    for (const importlib::ImportElement& child : group.children) {
        if (const auto* shape = std::get_if<importlib::ImportShape>(&child.node))
            out.push_back(mapShape(*shape, inner));
        else if (const auto* nested = std::get_if<importlib::ImportGroup>(&child.node))
            collectPaths(*nested, inner, out);
    }
}

// A close segment has no end of its own: x and y stay as they were and the result is false.
bool endPoint(const Segment& segment, double& x, double& y)
{
    switch (segment.kind) {
    case Kind::Move:
    case Kind::Line:
        x = segment.x0;
        y = segment.y0;
        return true;
    case Kind::Cubic:
    case Kind::Arc:
        x = segment.x2;
        y = segment.y2;
        return true;
    case Kind::Quadratic:
        x = segment.x1;
        y = segment.y1;
        return true;
    case Kind::Close:
        break;
    }
    return false;
}

} // namespace dxfsegments
