#pragma once
// Builders for the nesting tests: closed and open vectors under names of their own, and the
// items of a preparation written as text, "A(holes|attached)" per item.

#include "commands/nest/NestInput.h"

#include "document/ElementHelpers.h"
#include "elements/DocElementEx.h"

#include <QPolygonF>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace nesttests {

inline std::shared_ptr<DocElementEx> polyline(const QString& id, std::initializer_list<QPointF> points)
{
    return DocElementEx::create(id, createPolygonElement(QPolygonF(QVector<QPointF>(points)))->geometry());
}

// Counter-clockwise, closed by repeating the first point.
inline std::shared_ptr<DocElementEx> rect(const QString& id, double x, double y, double w, double h)
{
    return polyline(id, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
}

inline std::shared_ptr<DocElementEx> line(const QString& id, QPointF a, QPointF b)
{
    return polyline(id, {a, b});
}

inline QString ids(const std::vector<std::shared_ptr<NestData>>& list)
{
    QStringList names;
    for (const auto& d : list)
        names << d->element->id();
    return names.join(' ');
}

inline QString describe(const NestItems& items)
{
    QStringList out;
    for (const NestItem& item : items)
        out << QStringLiteral("%1(%2|%3)").arg(item.element->id(), ids(item.holes), ids(item.attached));
    return out.join(' ');
}

} // namespace nesttests
