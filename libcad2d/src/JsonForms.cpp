/*
 * Turns points, polygons, integer lists, transforms, feeds and cutters into Qt JSON values and
 * back. Polygons and polylines are built on the point functions, so they share the form [x, y] per
 * point. The readers rely on QJsonArray::at and QJsonObject::value giving an undefined value for a
 * missing entry, which then takes the default passed to the conversion. Nothing is shared between
 * calls, but a writer and its reader must agree on keys and order.
 */
#include "cad2d/JsonForms.h"

QJsonArray jsonFromPoint(double x, double y)
{
    return QJsonArray{x, y};
}

QJsonArray jsonFromPoint(const Point2d& p)
{
    return jsonFromPoint(p.x, p.y);
}

Point2d pointFromJson(const QJsonArray& a)
{
    // [5] reads as (5, 0) and an empty array as (0, 0), because at() past the end gives an
    // undefined value.
    return Point2d(a.at(0).toDouble(0.0), a.at(1).toDouble(0.0));
}

QJsonArray jsonFromPolygon(const QPolygonF& polygon)
{
    QJsonArray out;
    for (const QPointF& p : polygon)
        out.append(jsonFromPoint(p.x(), p.y()));
    return out;
}

QPolygonF polygonFromJson(const QJsonArray& a)
{
    QPolygonF out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        // An entry that is no array becomes an empty one and so the point (0, 0); the polygon
        // keeps its point count.
        const Point2d p = pointFromJson(v.toArray());
        out.append(QPointF(p.x, p.y));
    }
    return out;
}

QJsonArray jsonFromPointList(const CPolyline2d& polyline)
{
    QJsonArray out;
    for (std::size_t i = 0; i < polyline.Size(); ++i)
        out.append(jsonFromPoint(polyline[i]));
    return out;
}

QJsonArray jsonFromIntList(const QVector<int>& values)
{
    QJsonArray out;
    for (int v : values)
        out.append(v);
    return out;
}

QVector<int> intListFromJson(const QJsonArray& a)
{
    QVector<int> out;
    out.reserve(a.size());
    // Both 2.5 and "3" are stored as 0 rather than skipped, so later entries keep their index.
    for (const QJsonValue& v : a)
        out.append(v.toInt(0));
    return out;
}

QJsonArray jsonFromTransform(const QTransform& t)
{
    return QJsonArray{t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
}

bool transformFromJson(const QJsonArray& a, QTransform& t)
{
    double m[9];
    bool complete = true;
    for (int i = 0; i < 9; ++i) {
        const QJsonValue v = a.at(i);
        complete = complete && v.isDouble();
        // No identity is assumed: an empty array gives nine zeros, m33 included, so check the
        // result before mapping with t.
        m[i] = v.toDouble(0.0);
    }
    t.setMatrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    return complete;
}

QJsonObject jsonFromFeeds(const FeedSpeeds& feeds)
{
    QJsonObject o;
    o.insert(QStringLiteral("rpm"), feeds.rpm);
    o.insert(QStringLiteral("feedrate"), feeds.feedrate);
    o.insert(QStringLiteral("plungerate"), feeds.plungerate);
    return o;
}

FeedSpeeds feedsFromJson(const QJsonObject& o)
{
    FeedSpeeds f;
    f.rpm = o.value(QStringLiteral("rpm")).toInt(0);
    f.feedrate = o.value(QStringLiteral("feedrate")).toDouble(0.0);
    f.plungerate = o.value(QStringLiteral("plungerate")).toDouble(0.0);
    return f;
}

QJsonObject jsonFromCutter(const Op2dCutter& cutter)
{
    QJsonObject o;
    o.insert(QStringLiteral("diameter"), cutter.diameter);
    o.insert(QStringLiteral("length"), cutter.fluteLength);
    o.insert(QStringLiteral("angle"), cutter.taperAngle);
    // Code 1 alone is written as true; any other code comes back from cutterFromJson as 0.
    o.insert(QStringLiteral("is_ball"), cutter.shapeCode == 1);
    o.insert(QStringLiteral("number"), cutter.toolNumber);
    o.insert(QStringLiteral("flutes"), cutter.numFlutes);
    return o;
}

Op2dCutter cutterFromJson(const QJsonObject& o)
{
    Op2dCutter c;
    c.diameter = o.value(QStringLiteral("diameter")).toDouble(0.0);
    c.taperAngle = o.value(QStringLiteral("angle")).toDouble(0.0);
    c.fluteLength = o.value(QStringLiteral("length")).toDouble(0.0);
    c.shapeCode = o.value(QStringLiteral("is_ball")).toBool(false) ? 1 : 0;
    c.toolNumber = o.value(QStringLiteral("number")).toInt(0);
    c.numFlutes = o.value(QStringLiteral("flutes")).toInt(0);
    return c;
}
