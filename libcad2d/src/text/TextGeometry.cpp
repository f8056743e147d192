/*
 * Turns a text, its font and its placement into geometry that can be measured, snapped to,
 * exported and stored as JSON. The constructors fill the settings and then call rebuild(), which
 * makes the glyphs and the placed polygons. Distances and polylines read those polygons, while
 * paths() and toSvg() build fresh outlines with curves from the settings. The deriving methods
 * gather the current settings, change one part and go through createFull, so a result is laid out
 * anew and its tabs are fitted again. Glyphs, the arc centre and the baseline live in text space;
 * m_transform carries them into the document.
 */
#include "cad2d/text/TextGeometry.h"

#include "cad2d/JsonForms.h"

#include <QFontDatabase>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Older files carried only the "font" description, whose sizes ran this much smaller.
constexpr double kLegacyHeightFactor = 1.7;

// Arguments follow the order font, text, height, spacing, alignment; the two neighbouring doubles
// are easy to swap without the compiler noticing.
TextParams paramsWith(const QFont& font, const QString& text, double fontHeight, double spacing,
                      int alignment)
{
    TextParams p;
    p.font = font;
    p.text = text;
    p.fontHeight = fontHeight;
    p.spacing = spacing;
    p.alignment = alignment;
    return p;
}

// Projects p onto the line through a and b and clamps the foot to the segment. With a (0, 0), b
// (10, 0) and p (13, 4), t is 130 / 100, clamped to 1, so the distance is measured from b:
// hypot(3, 4) = 5.
double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double ex = b.x() - a.x(), ey = b.y() - a.y();
    const double px = p.x() - a.x(), py = p.y() - a.y();
    // The lower bound on the squared length keeps a segment whose ends coincide from dividing by
    // zero; t is then 0 and the distance is that to a.
    const double t = std::clamp((px * ex + py * ey) / std::max(1e-5, ex * ex + ey * ey), 0.0, 1.0);
    return std::hypot(px - t * ex, py - t * ey);
}

} // namespace

// Has an empty text, so the run has no glyphs and the layout leaves snap points but no polygons.
TextGeometry::TextGeometry(Key) : m_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    rebuild();
}

// The arc keeps its defaults, which are disabled, so the text stands on a straight baseline and
// has no tabs.
TextGeometry::TextGeometry(Key, const QTransform& transform, const TextParams& params)
    : m_font(params.font), m_text(params.text), m_fontHeight(params.fontHeight), m_spacing(params.spacing),
      m_alignment(params.alignment), m_transform(transform)
{
    rebuild();
}

// The tabs are stored as given first and then adjusted in place by fitTabs(), so m_tabList can
// differ from the list passed in.
TextGeometry::TextGeometry(Key, const QTransform& transform, const TextParams& params,
                           const std::vector<Tab>& tabs, const ArcParams& arc)
    : m_font(params.font), m_text(params.text), m_fontHeight(params.fontHeight), m_spacing(params.spacing),
      m_alignment(params.alignment), m_arc(arc), m_tabList(tabs), m_transform(transform)
{
    rebuild();
    fitTabs();
}

TextGeometry::TextGeometry(const TextGeometry& other)
    : ElementGeometry(other), m_font(other.m_font), m_text(other.m_text), m_fontHeight(other.m_fontHeight),
      m_spacing(other.m_spacing), m_alignment(other.m_alignment), m_glyphRun(other.m_glyphRun),
      m_transform(other.m_transform)
{
    // The arc is back at its defaults, so the placement is made again from the copied run.
    layout();
}

TextGeometry::ConstPtr TextGeometry::create(const QTransform& transform, const QString& text,
                                            const QFont& font, double fontHeight, double spacing)
{
    return std::make_shared<TextGeometry>(Key(), transform, paramsWith(font, text, fontHeight, spacing, 0));
}

// The deriving methods end here, because this is the factory that takes tabs and arc together;
// create and createFromParams leave both at their defaults.
TextGeometry::ConstPtr TextGeometry::createFull(const QTransform& transform, const TextParams& params,
                                                const std::vector<Tab>& tabs, const ArcParams& arc)
{
    return std::make_shared<TextGeometry>(Key(), transform, params, tabs, arc);
}

TextGeometry::ConstPtr TextGeometry::createFromParams(const QTransform& transform, const TextParams& params)
{
    return std::make_shared<TextGeometry>(Key(), transform, params);
}

// Covers only the five text settings. Transform, tabs and arc have to be handed on separately when
// a new geometry is made from these.
TextParams TextGeometry::params() const
{
    return paramsWith(m_font, m_text, m_fontHeight, m_spacing, m_alignment);
}

// Works from paths(), which are in document space, so the tabs are matched in document coordinates
// too. Building the outline is costly and is skipped without tabs. A text without outline, such as
// an empty one, keeps its tabs as they were given.
void TextGeometry::fitTabs()
{
    if (m_tabList.empty())
        return;
    const std::vector<path> outline = paths();
    if (!outline.empty())
        fitTabsToPaths(outline, m_tabList);
}

TextGeometry::ConstPtr TextGeometry::withArc(const ArcParams& arc) const
{
    return createFull(m_transform, params(), {}, arc);
}

TextGeometry::ConstPtr TextGeometry::withParams(const TextParams& params) const
{
    return createFull(m_transform, params, {}, m_arc);
}

TextGeometry::ConstPtr TextGeometry::withArcCenter(double x, double y) const
{
    ArcParams arc = m_arc;
    // The arc centre is stored in text space, so the document point goes back through the inverse.
    // With a transform that only shifts by (10, 0), the point (10, -30) is stored as (0, -30), and
    // the layout then follows a circle of radius 30.
    const QPointF c = m_transform.inverted().map(QPointF(x, y));
    arc.centerX = c.x();
    arc.centerY = c.y();
    return createFull(m_transform, params(), m_tabList, arc);
}

TextGeometry::ConstPtr TextGeometry::translatedTo(double x, double y) const
{
    const QPointF o = position();
    // The shift is multiplied on the right and so acts after the old transform, in document units.
    // It brings the text origin exactly to (x, y) whatever rotation or scale came before.
    const QTransform moved = m_transform * QTransform::fromTranslate(x - o.x(), y - o.y());
    // The centre keeps its place in the document while the text moves.
    const QPointF c = moved.inverted().map(mappedArcCenter());
    ArcParams arc = m_arc;
    arc.centerX = c.x();
    arc.centerY = c.y();
    return createFull(moved, params(), m_tabList, arc);
}

// The glyph run is in text space and stays valid under a new transform, so placing it again is
// enough.
void TextGeometry::applyTransform(const QTransform& t)
{
    m_transform = m_transform * t;
    layout();
}

// A new text needs new glyphs, hence rebuild() and not just layout().
void TextGeometry::setText(const QString& text)
{
    m_text = text;
    rebuild();
}

void TextGeometry::setHeight(double fontHeight)
{
    m_fontHeight = fontHeight;
    layout();
}

ElementGeometry::Ptr TextGeometry::transformed(const QTransform& t) const
{
    // The tabs are in document space and have to be carried along by t before they are fitted to
    // the new outline. The arc is in text space and follows through the transform unchanged.
    return createFull(m_transform * t, params(), transformTabs(t, m_tabList), m_arc);
}

ElementGeometry::Ptr TextGeometry::withoutTabs() const
{
    // Returning the same object saves a rebuild. It needs the geometry to be owned by a shared
    // pointer, as those from the factories are.
    if (m_tabList.empty())
        return shared_from_this();
    return createFull(m_transform, params(), {}, m_arc);
}

ElementGeometry::Ptr TextGeometry::withTabs(const std::vector<Tab>& tabs) const
{
    // Only when there are neither old nor new tabs is there nothing to do. Otherwise the given
    // list replaces the old one as a whole.
    if (tabs.empty() && m_tabList.empty())
        return shared_from_this();
    return createFull(m_transform, params(), tabs, m_arc);
}

// Measures to the edges of the glyph contours, not to their filled area, so a point inside a
// stroke still gets a distance above zero.
double TextGeometry::distanceTo(double x, double y) const
{
    if (m_placedPolygons.isEmpty())
        return -1.0;
    const QPointF p(x, y);
    double best = std::numeric_limits<double>::infinity();
    for (const QPolygonF& poly : m_placedPolygons) {
        const int n = poly.size();
        // A single point has no edge and is measured directly.
        if (n == 1)
            best = std::min(best, std::hypot(p.x() - poly[0].x(), p.y() - poly[0].y()));
        // The index wraps around, so the edge from the last point back to the first counts as
        // well. For three points the edges are 0-1, 1-2 and 2-0.
        for (int i = 0; n > 1 && i < n; ++i)
            best = std::min(best, segmentDistance(p, poly[i], poly[(i + 1) % n]));
    }
    // Only polygons without points: nothing to measure against.
    return std::isinf(best) ? -1.0 : best;
}

// The index has to lie in 0 to pathCount() - 1. Two points or fewer enclose nothing and are
// reported as open.
CPolyline2d TextGeometry::polyline(int i, bool& closed) const
{
    const QPolygonF& poly = m_placedPolygons[i];
    CPolyline2d out;
    out.Reserve(static_cast<std::size_t>(poly.size()));
    for (const QPointF& q : poly)
        out.AddPoint(q.x(), q.y());
    closed = poly.size() >= 3;
    return out;
}

// One glyph can yield several paths, so an index into the result is not a glyph index. The order
// still follows the text.
std::vector<path> TextGeometry::paths() const
{
    std::vector<path> out;
    for (const QPainterPath& glyph : buildOutlines()) {
        std::vector<path> parts = pathsFromPainterPath(glyph);
        out.insert(out.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
    }
    return out;
}

SnapPoint TextGeometry::nearestSnapPoint(double x, double y) const
{
    // The candidates come from the last layout: baseline points for a straight text, the text
    // origin and the circle's centre for one on an arc.
    return findNearestSnapPoint(m_snapList, x, y);
}

// Writes the curves rather than the flattened polygons, one path per line.
QString TextGeometry::toSvg(const QTransform& t) const
{
    QString out;
    for (const QPainterPath& glyph : buildOutlines())
        for (const path& p : pathsFromPainterPath(glyph)) {
            out += p.toSvg(t);
            out += QLatin1Char('\n');
        }
    return out;
}

QJsonObject TextGeometry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), m_text);
    o.insert(QStringLiteral("font_height"), m_fontHeight);
    o.insert(QStringLiteral("spacing"), m_spacing);
    o.insert(QStringLiteral("alignment"), m_alignment);
    o.insert(QStringLiteral("transform"), jsonFromTransform(m_transform));
    // The transform already holds the whole placement. fromJson adds the position on top of it, so
    // anything but zero here would shift the text twice.
    o.insert(QStringLiteral("position"), jsonFromPoint(0.0, 0.0));
    o.insert(QStringLiteral("font"), m_font.family() + QLatin1Char('-') + m_font.styleName());
    // fromJson tries this full description first and turns to the family and style above only when
    // it cannot be read.
    o.insert(QStringLiteral("qtfont"), m_font.toString());
    const QPointF origin = position();
    QJsonArray rendered;
    for (int i = 0; i < pathCount(); ++i) {
        bool closed = false;
        CPolyline2d pl = polyline(i, closed);
        // The rendered points are stored relative to the text origin. The polyline is a copy, so
        // the placed polygons keep their document coordinates.
        for (Point2d& q : pl.GetPoints()) {
            q.x -= origin.x();
            q.y -= origin.y();
        }
        rendered.append(jsonFromPointList(pl));
    }
    o.insert(QStringLiteral("rendered"), rendered);
    tabsToJson(o, m_tabList);
    o.insert(QStringLiteral("arc_enabled"), m_arc.enabled);
    o.insert(QStringLiteral("arc_center"), jsonFromPoint(m_arc.centerX, m_arc.centerY));
    o.insert(QStringLiteral("arc_radius"), m_arc.radius);
    o.insert(QStringLiteral("arc_angle_offset"), m_arc.angleOffset);
    o.insert(QStringLiteral("arc_text_on_bottom"), m_arc.textOnBottom);
    return o;
}

TextGeometry::ConstPtr TextGeometry::fromJson(const QJsonObject& o)
{
    TextParams p;
    p.text = o.value(QStringLiteral("text")).toString();
    p.fontHeight = o.value(QStringLiteral("font_height")).toDouble(1.0);
    p.spacing = o.value(QStringLiteral("spacing")).toDouble(1.0);
    p.alignment = o.value(QStringLiteral("alignment")).toInt(0);
    const QString legacyFont = o.value(QStringLiteral("font")).toString();
    const Point2d position = pointFromJson(o.value(QStringLiteral("position")).toArray());
    // An absent or broken array would read as the zero matrix, collapsing the text to a point that
    // no later transform can move apart again.
    QTransform transform;
    if (!transformFromJson(o.value(QStringLiteral("transform")).toArray(), transform))
        transform = QTransform();
    // The position is applied after the transform, so it counts in document units and is not
    // scaled or rotated by it.
    transform = transform * QTransform::fromTranslate(position.x, position.y);

    const QString qtFont = o.value(QStringLiteral("qtfont")).toString();
    // The height is corrected only together with the fallback font: a stored height of 10 becomes
    // 17 here, but stays 10 when the full description can be read.
    if (qtFont.isEmpty() || !p.font.fromString(qtFont)) {
        p.font = fontFromLegacyString(legacyFont);
        p.fontHeight *= kLegacyHeightFactor;
    }
    std::vector<Tab> tabs;
    tabsFromJson(o, tabs);

    // A text without arc settings keeps its alignment and tabs all the same.
    ArcParams arc;
    // The presence of this key decides for the whole group; without it the other arc values are
    // not looked at and the defaults stand.
    if (o.contains(QStringLiteral("arc_enabled"))) {
        arc.enabled = o.value(QStringLiteral("arc_enabled")).toBool(false);
        const Point2d c = pointFromJson(o.value(QStringLiteral("arc_center")).toArray());
        arc.centerX = c.x;
        arc.centerY = c.y;
        arc.radius = o.value(QStringLiteral("arc_radius")).toDouble(0.0);
        arc.angleOffset = o.value(QStringLiteral("arc_angle_offset")).toDouble(0.0);
        arc.textOnBottom = o.value(QStringLiteral("arc_text_on_bottom")).toBool(false);
    }
    return createFull(transform, p, tabs, arc);
}
