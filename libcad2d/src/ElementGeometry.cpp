/*
 * Gives shapes their default operations, along with free functions for tabs, stored JSON and
 * matrices. A move, turn, scale or mirror becomes a QTransform handed to the virtual
 * transformed(), so a kind can do with that one alone. Tabs are refitted on flattened outlines or
 * mapped by a matrix, and only their pos changes. Reading tabs back skips a record that lacks a
 * key and keeps the others.
 */
#include "cad2d/ElementGeometry.h"

#include "cad2d/JsonForms.h"
#include "cad2d/PathGeometry.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

ElementGeometry::Ptr ElementGeometry::translated(double dx, double dy) const
{
    return transformed(QTransform::fromTranslate(dx, dy));
}

ElementGeometry::Ptr ElementGeometry::rotated(double degrees, double cx, double cy) const
{
    return transformed(rotationTransform(degrees, cx, cy));
}

ElementGeometry::Ptr ElementGeometry::scaled(double factor, double cx, double cy) const
{
    return transformed(scaleTransform(factor, cx, cy));
}

ElementGeometry::Ptr ElementGeometry::scaledXY(double sx, double sy, double cx, double cy) const
{
    // Exact: only then is it the plain uniform scale, which a kind may keep as itself.
    if (sx == sy)
        return scaled(sx, cx, cy);
    return transformed(scaleXYTransform(sx, sy, cx, cy));
}

ElementGeometry::Ptr ElementGeometry::mirrored(bool horizontal) const
{
    const QPointF c = boundingRect().center();
    return transformed(mirrorTransform(horizontal, c.x(), c.y()));
}

ElementGeometry::Ptr ElementGeometry::scaledToWidth(double w) const
{
    const QRectF r = boundingRect();
    // Goes through the virtual scaled(), so a kind's own uniform scale is used. Going from width
    // 40 to 100 gives factor 2.5, and the height grows by 2.5 as well.
    return scaled(w / r.width(), r.x() + r.width() * 0.5, r.y() + r.height() * 0.5);
}

ElementGeometry::Ptr ElementGeometry::scaledToHeight(double h) const
{
    const QRectF r = boundingRect();
    return scaled(h / r.height(), r.x() + r.width() * 0.5, r.y() + r.height() * 0.5);
}

double ElementGeometry::width() const
{
    return boundingRect().width();
}

double ElementGeometry::height() const
{
    return boundingRect().height();
}

void ElementGeometry::addToCAMGeometry(std::vector<CPolyline2d>& out) const
{
    const int n = pathCount();
    for (int i = 0; i < n; ++i) {
        bool closed = false;
        CPolyline2d pl = polyline(i, closed);
        // A skipped outline takes no place in out: if outline 0 is a single point, outline 1
        // becomes the first entry appended, and Tab::index counts by that list.
        if (pl.Size() < 2)
            continue;
        // The first point is repeated only when the outline does not already end on it, so a
        // closed triangle of three points leaves with four.
        if (closed && pl.GetFront() != pl.GetBack())
            pl.AddPoint(pl.GetFront());
        out.push_back(std::move(pl));
    }
}

path ElementGeometry::firstPath() const
{
    const std::vector<path> all = paths();
    return all.empty() ? path() : all.front();
}

QPolygonF ElementGeometry::openEndpoints() const
{
    return QPolygonF();
}

void ElementGeometry::appendCenterPoints(QPolygonF&) const {}

void fitTabsToPath(const path& p, std::vector<Tab>& tabs)
{
    if (tabs.empty())
        return;
    const CPolyline2d pl = p.toPolyline(kTabFitTolerance);
    std::vector<Tab> kept;
    kept.reserve(tabs.size());
    for (Tab t : tabs) {
        // Measured against the flattened outline, so a kept tab sits on a chord and not exactly on
        // the curve.
        const Point2d q = pl.NearestPoint(t.pos);
        // The limit itself still counts: a tab 0.2 away is moved onto the outline, one 0.3 away is
        // dropped.
        if (t.pos.Distance(q) <= kTabFitDistance) {
            t.pos = q;
            kept.push_back(t);
        }
    }
    tabs = std::move(kept);
}

void fitTabsToPaths(const std::vector<path>& paths, std::vector<Tab>& tabs)
{
    // Without any outline the tabs stay as they are; the loop below would drop them all.
    if (tabs.empty() || paths.empty())
        return;
    if (paths.size() == 1) {
        fitTabsToPath(paths.front(), tabs);
        return;
    }
    // Flattened once up front, since each tab may have to be tried against several outlines.
    std::vector<CPolyline2d> lines;
    lines.reserve(paths.size());
    for (const path& p : paths)
        lines.push_back(p.toPolyline(kTabFitTolerance));
    std::vector<Tab> kept;
    for (Tab t : tabs) {
        for (const CPolyline2d& pl : lines) {
            const Point2d q = pl.NearestPoint(t.pos);
            // The first outline in range wins, not the nearest: at 0.2 from the first and 0.05
            // from the second, the tab goes to the first.
            if (t.pos.Distance(q) <= kTabFitDistance) {
                t.pos = q;
                kept.push_back(t);
                break;
            }
        }
    }
    tabs = std::move(kept);
}

void moveTabsAlongPath(const path& oldPath, const path& newPath, std::vector<Tab>& tabs)
{
    if (tabs.empty())
        return;
    const CPolyline2d before = oldPath.toPolyline(kTabFitTolerance);
    const CPolyline2d after = newPath.toPolyline(kTabFitTolerance);
    for (Tab& t : tabs) {
        Point2d nearest;
        double distance = 0.0;
        // -1 for an empty outline, which counts as the start.
        const double f = before.NearestPoint(t.pos, nearest, distance);
        // A tab at fraction 0.5 of an outline 40 long moves from 20 to 50 when the new one is 100
        // long. Its distance from the old outline is not looked at.
        t.pos = after.PointAtFraction(std::clamp(f, 0.0, 1.0));
    }
}

std::vector<Tab> transformTabs(const QTransform& t, const std::vector<Tab>& tabs)
{
    std::vector<Tab> out;
    out.reserve(tabs.size());
    for (const Tab& tab : tabs) {
        Tab m = tab;
        const QPointF q = t.map(QPointF(tab.pos.x, tab.pos.y));
        m.pos = Point2d(q.x(), q.y());
        out.push_back(m);
    }
    return out;
}

QJsonObject tabToJson(const Tab& tab)
{
    QJsonObject o;
    o.insert(QStringLiteral("u"), tab.u);
    o.insert(QStringLiteral("index"), tab.index);
    o.insert(QStringLiteral("pos"), jsonFromPoint(tab.pos));
    return o;
}

namespace {

// Truncated towards zero; a value beyond the int range or not a number at all cannot be truncated
// safely and reads as 0 like the other unreadable values.
std::int32_t truncatedIndex(double v)
{
    // Negated so that NaN, for which every comparison is false, also gives 0. The bound is 2^31:
    // 2147483647.9 still truncates to 2147483647, while -2147483648 reads as 0.
    if (!(std::fabs(v) < 2147483648.0))
        return 0;
    return static_cast<std::int32_t>(v);
}

} // namespace

bool tabFromJson(const QJsonObject& o, Tab& tab)
{
    const QString u = QStringLiteral("u"), index = QStringLiteral("index"), pos = QStringLiteral("pos");
    // All three keys are checked before the first assignment, which is what leaves the tab
    // untouched on failure. A "u" or "index" that is present but no number reads as 0.
    if (!o.contains(u) || !o.contains(index) || !o.contains(pos))
        return false;
    tab.u = o.value(u).toDouble(0.0);
    tab.index = truncatedIndex(o.value(index).toDouble(0.0));
    tab.pos = pointFromJson(o.value(pos).toArray());
    return true;
}

void tabsToJson(QJsonObject& o, const std::vector<Tab>& tabs)
{
    QJsonArray a;
    for (const Tab& t : tabs)
        a.append(tabToJson(t));
    o.insert(QStringLiteral("tabs"), a);
}

void tabsFromJson(const QJsonObject& o, std::vector<Tab>& tabs)
{
    // Cleared before the lookup, so an object without "tabs" gives an empty list and not the
    // caller's old one.
    tabs.clear();
    const auto it = o.constFind(QStringLiteral("tabs"));
    if (it == o.constEnd())
        return;
    for (const QJsonValue& v : it.value().toArray()) {
        Tab t;
        // An entry that is no object turns into an empty one and fails here like a record with a
        // missing key.
        if (tabFromJson(v.toObject(), t))
            tabs.push_back(t);
    }
}

void writeNodeForm(QJsonObject& o, const path& nodes, const Point2d& position, NodeFormWriter writer)
{
    const int n = nodes.nodeCount();
    QPolygonF points, cp1, cp2;
    QVector<int> types, smooth;
    points.reserve(n);
    cp1.reserve(n);
    cp2.reserve(n);
    types.reserve(n);
    smooth.reserve(n);
    // Handles too are taken relative to position, not to their own node: with position (10, 5) a
    // handle at (12, 9) is written as (2, 4).
    auto rel = [&](const Point2d& p) { return QPointF(p.x - position.x, p.y - position.y); };
    // One pass fills all five lists, so entry i of each describes the same node.
    for (const pathNode& node : nodes.data()) {
        points.append(rel(node.point));
        cp1.append(rel(node.cp1));
        cp2.append(rel(node.cp2));
        types.append(node.type);
        // Every behaviour other than SHARP becomes 1, so the form does not tell those apart.
        smooth.append(node.behaviour != pathNode::SHARP ? 1 : 0);
    }
    o.insert(QStringLiteral("position"), jsonFromPoint(position));
    o.insert(QStringLiteral("behavior"), static_cast<int>(writer));
    o.insert(QStringLiteral("points"), jsonFromPolygon(points));
    o.insert(QStringLiteral("cp1"), jsonFromPolygon(cp1));
    o.insert(QStringLiteral("cp2"), jsonFromPolygon(cp2));
    o.insert(QStringLiteral("point_type"), jsonFromIntList(types));
    o.insert(QStringLiteral("smooth"), jsonFromIntList(smooth));
}

QTransform mirrorTransform(bool horizontal, double cx, double cy)
{
    QTransform t;
    t.translate(cx, cy);
    if (horizontal)
        t.scale(-1, 1);
    else
        t.scale(1, -1);
    t.translate(-cx, -cy);
    return t;
}

QTransform scaleTransform(double factor, double cx, double cy)
{
    return scaleXYTransform(factor, factor, cx, cy);
}

QTransform scaleXYTransform(double sx, double sy, double cx, double cy)
{
    QTransform t;
    // QTransform applies the last call first: the centre goes to the origin, the scale acts, then
    // the centre goes back. With cx = 10 and sx = 3, x = 12 becomes 2, then 6, then 16. Swapping
    // the translations would scale about the wrong point.
    t.translate(cx, cy);
    t.scale(sx, sy);
    t.translate(-cx, -cy);
    return t;
}

QTransform rotationTransform(double degrees, double cx, double cy)
{
    QTransform t;
    t.translate(cx, cy);
    // A positive angle turns +x towards +y: 90 degrees about (10, 0) takes (11, 0) to (10, 1).
    t.rotate(degrees, Qt::ZAxis);
    t.translate(-cx, -cy);
    return t;
}

bool elementIsClosed(const std::shared_ptr<ElementGeometry const>& geometry)
{
    // The cast gives null both for an empty pointer and for any other kind, so isOpen() is asked
    // of path geometries only.
    const auto* p = dynamic_cast<const PathGeometry*>(geometry.get());
    return p == nullptr || !p->isOpen();
}
