/*
 * Checks that geometry written as JSON can be read back through the table of readers, which is
 * keyed by the kind's name. Sample shapes are written with toJson, given their kind under
 * "geometryType" and read by geometryFromJson, then compared by kind, path count and bounds. The
 * last test feeds kinds that match no key and expects a null pointer.
 */
#include "cad2d/GeometryReaders.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QPolygonF>

#include <set>
#include <string>

TEST_CASE("geometry readers: the table holds exactly the six kinds")
{
    std::set<std::string> keys;
    for (const auto& [key, reader] : geometryReaders()) {
        keys.insert(key);
        // An entry whose reader is empty would still pass the comparison of keys below, so each
        // one is tested here.
        CHECK_MESSAGE(bool(reader), key);
    }
    CHECK(keys == std::set<std::string>{"circle", "line", "path", "rectangle", "regular_polygon", "text"});
}

TEST_CASE("geometry readers: each kind written comes back as the same kind and shape")
{
    // This list is not derived from the table, so a new kind gets a round trip only when a sample
    // of it is added here.
    const ElementGeometryPtr shapes[] = {
        CircleGeometry::create(3.0, -4.0, 2.5),
        LineGeometry::create(0.0, 0.0, 10.0, 5.0),
        PathGeometry::fromPolygon(QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(4, 3)})),
        RectangleGeometry::create(0, {}, 1.0, 2.0, 11.0, 7.0, 0.5, 0.0),
        RegularPolygonGeometry::create(5, {}, Point2d(1.0, 1.0), 6.0, 10.0),
    };
    for (const auto& shape : shapes) {
        CAPTURE(std::string(shape->typeName()));
        QJsonObject o = shape->toJson();
        // The reader is looked up by this key, so the test sets it from typeName() itself.
        o.insert(QStringLiteral("geometryType"), QString::fromUtf8(shape->typeName()));
        // The element's own keys ride along in the same object and must be ignored.
        o.insert(QStringLiteral("id"), QStringLiteral("{x}"));
        o.insert(QStringLiteral("group_id"), QJsonArray{QStringLiteral("g")});
        const ElementGeometryPtr back = geometryFromJson(o);
        // Stops the test on a null result, which the lines below would dereference.
        REQUIRE(bool(back));
        CHECK(std::string(back->typeName()) == shape->typeName());
        CHECK(back->pathCount() == shape->pathCount());
        CHECK(back->boundingRect().topLeft() == shape->boundingRect().topLeft());
        CHECK(back->boundingRect().size() == shape->boundingRect().size());
    }
}

TEST_CASE("geometry readers: unknown, mistyped or missing kinds read as nothing")
{
    // The name must match to the letter: a capital, a leading blank or a part of a longer name is
    // refused, and so is the right name wrapped in an array.
    const QJsonValue kinds[] = {QStringLiteral("Circle"),
                                QStringLiteral("polygon"),
                                QStringLiteral(""),
                                QStringLiteral(" circle"),
                                QJsonValue(5),
                                QJsonValue(true),
                                QJsonArray{QStringLiteral("circle")},
                                QJsonValue()};
    for (const QJsonValue& kind : kinds) {
        // Centre and radius are valid for a circle, so only the kind can be the reason for a
        // refusal.
        QJsonObject o{{"center", QJsonArray{1.0, 2.0}}, {"radius", 3.0}};
        // The null entry stands for an object with no "geometryType" key at all.
        if (!kind.isNull())
            o.insert(QStringLiteral("geometryType"), kind);
        CAPTURE(kind.toVariant().toString().toStdString());
        CHECK_FALSE(bool(geometryFromJson(o)));
    }
    CHECK_FALSE(bool(geometryFromJson(QJsonObject())));
}
