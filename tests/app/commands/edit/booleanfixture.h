#pragma once
// The shapes of the boolean tests, read from WKT files in data/boolean: one selected element a
// line, in selection order (the last line is selected last), each line "<group> <shape>" where
// the group is "-" for an ungrouped element or a label that the elements of one document group
// share. Shapes: POLYGON (its outer ring, as a closed path), LINESTRING (an open path),
// CURVEPOLYGON (CIRCULARSTRING (a, b, a)) (a circle on the diameter a-b) and, beyond WKT,
// TEXT (<letters> <height> <x> <y>) for a text element in DejaVu Sans. '#' starts a comment line.

#include "edittests.h"

#include "../../../cad2d/text/textfont.h"

#include "elements/DocElementEx.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QTransform>
#include <QUuid>
#include <QVector>

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace booltests {

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(QUARVEL_TEST_DATA_DIR "/boolean/") + name + QStringLiteral(".wkt");
}

inline std::vector<double> numbersIn(const QString& text)
{
    std::vector<double> out;
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    auto it = number.globalMatch(text);
    while (it.hasNext())
        out.push_back(it.next().captured(0).toDouble());
    return out;
}

inline ElementGeometryPtr shapeFromLine(const QString& shape)
{
    const std::vector<double> v = numbersIn(shape);
    if (shape.startsWith(QLatin1String("CURVEPOLYGON"))) {
        REQUIRE(v.size() == 6);
        return CircleGeometry::create((v[0] + v[2]) / 2, (v[1] + v[3]) / 2,
                                      std::hypot(v[2] - v[0], v[3] - v[1]) / 2);
    }
    if (shape.startsWith(QLatin1String("TEXT"))) {
        const QStringList words = shape.mid(shape.indexOf('(') + 1).chopped(1).split(' ');
        REQUIRE(words.size() == 4);
        TextParams params;
        params.font = texttest::dejaVuSans();
        params.text = words[0];
        params.fontHeight = words[1].toDouble();
        return TextGeometry::createFull(QTransform::fromTranslate(words[2].toDouble(), words[3].toDouble()),
                                        params, {}, ArcParams());
    }
    const bool polygon = shape.startsWith(QLatin1String("POLYGON"));
    REQUIRE((polygon || shape.startsWith(QLatin1String("LINESTRING"))));
    // The outer ring only: its closing point is the path's close.
    const QString first = polygon ? shape.left(shape.indexOf(')') + 1) : shape;
    std::vector<double> c = numbersIn(first);
    std::vector<QPointF> points;
    for (std::size_t k = 0; k + 1 < c.size(); k += 2)
        points.emplace_back(c[k], c[k + 1]);
    if (polygon)
        points.pop_back();
    return PathGeometry::fromPath(edittests::pathThrough(points, polygon));
}

// The elements of a fixture, in selection order.
inline QVector<std::shared_ptr<DocElementEx>> loadFixture(const QString& name)
{
    QFile file(fixturePath(name));
    REQUIRE_MESSAGE(file.open(QIODevice::ReadOnly), fixturePath(name).toStdString());
    QMap<QString, QString> groupIds;
    QVector<std::shared_ptr<DocElementEx>> out;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int space = line.indexOf(' ');
        const QString label = line.left(space);
        auto element = DocElementEx::create(DocElementEx::newId(), shapeFromLine(line.mid(space + 1)));
        if (label != QLatin1String("-")) {
            if (!groupIds.contains(label))
                groupIds[label] = QUuid::createUuid().toString();
            element->setGroups({groupIds[label]});
        }
        out.append(element);
    }
    return out;
}

} // namespace booltests
