/*
 * Lets canvas code run against plain lists instead of a real document. Tests fill the public
 * fields, often with shapes from circle and polyline, and the overrides answer straight from them.
 * The element list and the selection are independent, so an element meant to be selected has to be
 * put into both.
 */
#pragma once
// A scene document whose elements, selection and grid the test sets by hand.

#include "canvas/SceneDocument.h"
#include "elements/DocElementEx.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/PathGeometry.h"

#include <QSet>

namespace canvastests {

class ListDocument : public SceneDocument
{
public:
    bool isSelected(const QString& id) const override
    {
        // Matches by id and not by pointer, so two elements with the same id count as one here.
        for (const auto& e : selection)
            if (e->id() == id)
                return true;
        return false;
    }
    bool isHighlighted(const QString& id) const override { return highlighted.contains(id); }
    void setElementSelected(const std::shared_ptr<DocElementEx>& element, bool selected) override
    {
        // Records the request, such as "a+" or "a-", and leaves the selection as it is.
        asked.append(element->id() + (selected ? "+" : "-"));
    }
    QVector<std::shared_ptr<DocElementEx>> sceneElements() const override { return elements; }
    QVector<std::shared_ptr<DocElementEx>> sceneSelection() const override { return selection; }
    double gridSpacing() const override { return grid; }

    QVector<std::shared_ptr<DocElementEx>> elements;
    QVector<std::shared_ptr<DocElementEx>> selection;
    QSet<QString> highlighted;
    QStringList asked;
    double grid = 1000.0;
};

inline std::shared_ptr<DocElementEx> circle(const QString& id, double x, double y, double r)
{
    return DocElementEx::create(id, CircleGeometry::create(x, y, r));
}

inline std::shared_ptr<DocElementEx> polyline(const QString& id, std::initializer_list<QPointF> points)
{
    CPolyline2d p;
    for (const QPointF& q : points)
        p.Add(q.x(), q.y());
    return DocElementEx::create(id, PathGeometry::fromPolyline(p));
}

} // namespace canvastests
