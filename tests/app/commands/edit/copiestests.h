#pragma once
// What the copy and placement tests share: rectangles, the preview items a command shows on the
// canvas, and the forms the commands dock.

#include "../support/CommandDriver.h"
#include "edittests.h"

#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"

#include "cad2d/RectangleGeometry.h"

#include <doctest/doctest.h>

#include <QGraphicsScene>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>

namespace doctest {
template <> struct StringMaker<QVector<QPointF>>
{
    static String convert(const QVector<QPointF>& points)
    {
        QStringList parts;
        for (const QPointF& p : points)
            parts << QString("(%1, %2)").arg(p.x()).arg(p.y());
        return ("[" + parts.join(", ") + "]").toUtf8().constData();
    }
};
} // namespace doctest

namespace copiestests {

inline std::shared_ptr<DocElementEx> rectangle(double x, double y, double w, double h)
{
    return DocElementEx::create(DocElementEx::newId(),
                                RectangleGeometry::create(0, {}, x, y, x + w, y + h, 0, 0));
}

inline QRectF boundsOf(const std::shared_ptr<DocElementEx>& e)
{
    return e->geometry()->boundingRect();
}

inline bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y()) <= tolerance;
}

// Opaque blue canvas items, the previews of copies (and the outline of a large array).
inline QVector<TempItem*> bluePreviews(cmdtests::CommandDriver& d)
{
    QVector<TempItem*> out;
    for (QGraphicsItem* item : d.view()->scene()->items()) {
        auto* temp = dynamic_cast<TempItem*>(item);
        if (temp && temp->color() == QColor(0, 0, 255))
            out << temp;
    }
    return out;
}

// The offsets of the previews' bounding rectangles from the reference, sorted by y then x, each
// rounded to a micrometre.
inline QVector<QPointF> previewOffsets(cmdtests::CommandDriver& d, const QRectF& reference)
{
    QVector<QPointF> out;
    for (TempItem* item : bluePreviews(d)) {
        const QPointF o = item->path().boundingRect().center() - reference.center();
        out << QPointF(std::round(o.x() * 1000) / 1000 + 0.0, std::round(o.y() * 1000) / 1000 + 0.0);
    }
    std::sort(out.begin(), out.end(),
              [](QPointF a, QPointF b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    return out;
}

template <class T> T* child(const QWidget* form, const char* name)
{
    T* widget = form->findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(widget != nullptr, name);
    return widget;
}

template <class Form> Form* dockedForm(cmdtests::CommandDriver& d)
{
    auto* form = qobject_cast<Form*>(d.dockedForm());
    REQUIRE(form);
    return form;
}

// The elements of the document that are not in the list, in document order.
inline CADDoc::ElementList addedSince(const CADDoc& doc, const CADDoc::ElementList& before)
{
    CADDoc::ElementList out;
    for (const auto& e : doc.elements())
        if (!before.contains(e))
            out << e;
    return out;
}

} // namespace copiestests
