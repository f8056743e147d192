/*
 * Places glyph runs on a baseline or around a circle and derives from them the polygons, outline
 * path and snap points of a text. rebuild() fetches the glyphs and calls layout(), which picks
 * line or arc. Both layouts and buildOutlines() go through placeRun, which hands each glyph with
 * its text-space transform to a callback; the callback appends the document transform. Sharing
 * that walk keeps the flattened polygons and the curves placed by the same rules.
 */
#include "cad2d/text/TextLayout.h"

#include "cad2d/text/TextGeometry.h"

#include "geom/tolerance.h"

#include <algorithm>
#include <cmath>
#include <limits>

double glyphOutlineWidth(const GlyphOutline& glyph)
{
    // The bounds start crossed, so a glyph without points, such as a space, leaves hi below lo and
    // gets width 0 instead of an infinite one.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const QPolygonF& p : glyph.polygons)
        for (const QPointF& q : p) {
            lo = std::min(lo, q.x());
            hi = std::max(hi, q.x());
        }
    return hi >= lo ? hi - lo : 0.0;
}

double glyphOutlineWidth(const GlyphPath& glyph)
{
    return glyph.curves.boundingRect().width();
}

namespace {

// The last glyph counts with its outline, so no spacing trails behind the text when it is centred
// or aligned to its end. With advances 10 and 12, a last outline 8 wide and spacing 1.5, the width
// is 15 + 18 + 8 = 41.
template <typename Glyph> double runWidth(const std::vector<Glyph>& run, double spacing)
{
    if (run.empty())
        return 0.0;
    double w = 0.0;
    for (std::size_t i = 0; i + 1 < run.size(); ++i)
        w += run[i].advance * spacing;
    return w + glyphOutlineWidth(run.back());
}

// Height of the first glyph of "T": the part of the glyphs that is centred on the circle.
double capHeight(const QFont& font, double fontHeight)
{
    const std::vector<GlyphOutline> t = glyphOutlines(QStringLiteral("T"), font, fontHeight);
    // No glyphs come back when the font gives no raw font; the full height then stands in.
    if (t.empty())
        return fontHeight;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const QPolygonF& p : t.front().polygons)
        for (const QPointF& q : p) {
            lo = std::min(lo, q.y());
            hi = std::max(hi, q.y());
        }
    return hi >= lo ? hi - lo : 0.0;
}

// A centre on the text origin leaves no circle to follow; such a text stays on its baseline.
bool arcUsable(const ArcParams& arc)
{
    // The distance becomes the radius that arcGlyphTransform divides by, so it must not be close
    // to zero.
    return arc.enabled && std::hypot(arc.centerX, arc.centerY) > vx::kDegenerateTolerance;
}

// The radius is measured from the centre, not read from arc.radius, so that the circle passes
// through the text origin. For a centre at (0, -25.4) the radius is 25.4 and the start angle 90
// degrees, the origin being straight above.
ArcFrame arcFrame(const ArcParams& arc, const QFont& font, double fontHeight)
{
    ArcFrame f;
    f.cx = arc.centerX;
    f.cy = arc.centerY;
    f.radius = std::hypot(arc.centerX, arc.centerY);
    f.startAngle = std::atan2(-arc.centerY, -arc.centerX);
    f.capHeight = capHeight(font, fontHeight);
    f.direction = arc.textOnBottom ? -1.0 : 1.0;
    return f;
}

// Calls place(glyph, transform in text space) for each glyph of the run.
template <typename Glyph, typename Place>
void placeRun(const std::vector<Glyph>& run, double spacing, int alignment, const ArcFrame* arc, Place place)
{
    // The arc branch reads the first glyph, which an empty run does not have.
    if (run.empty())
        return;
    const double w = runWidth(run, spacing);
    if (!arc) {
        double x = lineStartPosition(alignment, w);
        for (const Glyph& g : run) {
            place(g, QTransform::fromTranslate(x, 0.0));
            x += g.advance * spacing;
        }
        return;
    }
    // s is a signed arc length. Positive values run clockwise with y up; under the circle the sign
    // flips, so the text still reads from left to right there.
    double s = arcStartPosition(alignment, w, glyphOutlineWidth(run.front()), arc->direction);
    for (const Glyph& g : run) {
        place(g, arcGlyphTransform(*arc, s, glyphOutlineWidth(g)));
        s += g.advance * spacing * arc->direction;
    }
}

} // namespace

double textRunWidth(const std::vector<GlyphOutline>& run, double spacing)
{
    return runWidth(run, spacing);
}

double textRunWidth(const std::vector<GlyphPath>& run, double spacing)
{
    return runWidth(run, spacing);
}

void appendPlacedGlyph(const QTransform& t, const QVector<QPolygonF>& glyph, QVector<QPolygonF>& out)
{
    for (const QPolygonF& p : glyph)
        out.append(t.map(p));
}

// For a run 30 wide the pen starts at 0, -15 or -30 for alignments 0, 1 and 2.
double lineStartPosition(int alignment, double runWidth)
{
    switch (alignment) {
    case 1:
        return -runWidth / 2.0;
    case 2:
        return -runWidth;
    default:
        return 0.0;
    }
}

double arcStartPosition(int alignment, double runWidth, double firstGlyphWidth, double direction)
{
    switch (alignment) {
    case 0:
        // Backs up by half the first glyph, so that its middle rather than its left edge meets the
        // text origin. A glyph 8 wide starts at -4, or at 4 when the text runs under the circle.
        return -firstGlyphWidth / 2.0 * direction;
    case 1:
        return -runWidth / 2.0 * direction;
    case 2:
        return -runWidth * direction;
    default:
        return 0.0;
    }
}

QTransform arcGlyphTransform(const ArcFrame& frame, double s, double w)
{
    // Read from the last call up: the middle of the cap height goes onto the baseline, a text under
    // the circle turns upside down, the baseline turns into the tangent at the glyph's middle, and
    // the glyph is carried along the circle by arc length s.
    QTransform g;
    g.translate(frame.cx, frame.cy);
    // An arc length divided by the radius is an angle in radians; the translations around it make
    // the centre the pivot.
    g.rotateRadians(-s / frame.radius);
    g.translate(-frame.cx, -frame.cy);
    // For a centre at (0, 25.4) the start angle is -90 degrees, which gives -180 here before the
    // half-width term; the flip below adds another half turn and the glyph stands upright.
    g.rotateRadians(-w / 2.0 * frame.direction / frame.radius + frame.startAngle - M_PI / 2.0);
    if (frame.direction < 0.0)
        g.scale(-1.0, -1.0);
    g.translate(0.0, -frame.capHeight / 2.0);
    return g;
}

// Needed whenever text or font change, since layout() only places the run it finds.
void TextGeometry::rebuild()
{
    m_glyphRun = glyphOutlines(m_text, m_font, m_fontHeight);
    layout();
}

void TextGeometry::layout()
{
    // The layouts append to both lists, so without clearing them a second layout would add its
    // glyphs and snap points to the old ones.
    m_placedPolygons.clear();
    m_snapList.clear();
    if (arcUsable(m_arc))
        layoutOnArc();
    else
        layoutOnLine();
    QPainterPath outline;
    int elements = 0;
    for (const QPolygonF& p : m_placedPolygons)
        elements += p.size() + 1;
    outline.reserve(elements);
    for (const QPolygonF& p : m_placedPolygons) {
        // An empty polygon has no front point to move to.
        if (!p.isEmpty()) {
            outline.moveTo(p.front());
            for (int i = 1; i < p.size(); ++i)
                outline.lineTo(p[i]);
        }
        outline.closeSubpath();
    }
    m_outlinePath = outline;
}

void TextGeometry::layoutOnLine()
{
    if (m_glyphRun.empty()) {
        for (int i = 0; i < 3; ++i)
            m_snapList.append(SnapPoint{0.0, 0.0, SnapPoint::Baseline});
        return;
    }
    const double w = textRunWidth(m_glyphRun, m_spacing);
    const double x0 = lineStartPosition(m_alignment, w);
    // Qt applies the left factor first: the glyph is placed in text space and then carried into
    // the document.
    placeRun(m_glyphRun, m_spacing, m_alignment, nullptr, [&](const GlyphOutline& g, const QTransform& t) {
        appendPlacedGlyph(t * m_transform, g.polygons, m_placedPolygons);
    });
    // The snap points mark start, middle and end of the run's width. Centred with a width of 30,
    // they lie at -15, 0 and 15 on the baseline before the transform.
    const QPointF a = m_transform.map(QPointF(x0, 0.0));
    const QPointF b = m_transform.map(QPointF(x0 + w, 0.0));
    m_snapList.append(SnapPoint{a.x(), a.y(), SnapPoint::Baseline});
    m_snapList.append(SnapPoint{(a.x() + b.x()) / 2.0, (a.y() + b.y()) / 2.0, SnapPoint::Baseline});
    m_snapList.append(SnapPoint{b.x(), b.y(), SnapPoint::Baseline});
}

void TextGeometry::layoutOnArc()
{
    if (!m_glyphRun.empty()) {
        const ArcFrame frame = arcFrame(m_arc, m_font, m_fontHeight);
        placeRun(m_glyphRun, m_spacing, m_alignment, &frame, [&](const GlyphOutline& g, const QTransform& t) {
            appendPlacedGlyph(t * m_transform, g.polygons, m_placedPolygons);
        });
    }
    // These two points are added even for a run without glyphs, so the centre can still be snapped
    // to.
    const QPointF o = position();
    const QPointF c = mappedArcCenter();
    m_snapList.append(SnapPoint{o.x(), o.y(), SnapPoint::Baseline});
    m_snapList.append(SnapPoint{c.x(), c.y(), SnapPoint::Center});
}

QVector<QPainterPath> TextGeometry::buildOutlines() const
{
    QVector<QPainterPath> out;
    // The stored run holds only flattened polygons, so the curves are fetched here. A glyph
    // without contours still gets its own, empty, painter path.
    const std::vector<GlyphPath> run = glyphPaths(m_text, m_font, m_fontHeight);
    if (run.empty())
        return out;
    out.reserve(static_cast<int>(run.size()));
    auto place = [&](const GlyphPath& g, const QTransform& t) {
        out.append((t * m_transform).map(g.curves));
    };
    if (arcUsable(m_arc)) {
        const ArcFrame frame = arcFrame(m_arc, m_font, m_fontHeight);
        placeRun(run, m_spacing, m_alignment, &frame, place);
    } else {
        placeRun(run, m_spacing, m_alignment, nullptr, place);
    }
    return out;
}
