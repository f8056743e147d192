#pragma once
// Qt JSON forms of the small value types that shapes, toolpaths and settings store. Every reader is
// lenient: it never fails, a missing or mistyped value reads as 0, false or empty, and extra values
// are ignored. Integers are read the way QJsonValue::toInt does: only a number without a fraction
// counts.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"
#include "machining/FeedSpeeds.h"
#include "machining/ToolParams.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPolygonF>
#include <QTransform>
#include <QVector>

QJsonArray jsonFromPoint(double x, double y);
QJsonArray jsonFromPoint(const Point2d& p);
Point2d pointFromJson(const QJsonArray& a);

QJsonArray jsonFromPolygon(const QPolygonF& polygon);
QPolygonF polygonFromJson(const QJsonArray& a);
QJsonArray jsonFromPointList(const CPolyline2d& polyline);

QJsonArray jsonFromIntList(const QVector<int>& values);
QVector<int> intListFromJson(const QJsonArray& a);

// Row by row: m11 m12 m13 m21 m22 m23 m31 m32 m33 (m31, m32 are the translation).
QJsonArray jsonFromTransform(const QTransform& t);
// Always sets t (missing entries as 0); true only when all nine entries are numbers.
bool transformFromJson(const QJsonArray& a, QTransform& t);

QJsonObject jsonFromFeeds(const FeedSpeeds& feeds);
// A missing key sets 0, not the record's default; the flag keeps its default.
FeedSpeeds feedsFromJson(const QJsonObject& o);

QJsonObject jsonFromCutter(const Op2dCutter& cutter);
// A missing key sets 0 (or a flat cutter), not the record's default.
Op2dCutter cutterFromJson(const QJsonObject& o);
