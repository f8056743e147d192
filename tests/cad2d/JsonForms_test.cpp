/*
 * Checks the conversions between cad2d values and JSON in both directions, for points, polygons,
 * integer lists, transforms, feeds and cutters. Expected arrays and odd input are written as JSON
 * text and parsed by two small helpers, while other checks send a value out and back and compare
 * it. The readers put 0 in place of what they cannot read; only the transform reader is also
 * checked for a success answer.
 */
#include "cad2d/JsonForms.h"

#include <doctest/doctest.h>

#include <QJsonDocument>

#include <cmath>

namespace {

// Text that does not parse, or whose top level is not an array, comes back as an empty array
// without any error, so a typo in a literal looks like "[]".
QJsonArray arrayOf(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

QJsonObject objectOf(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST_CASE("pointFromJson reads what it can and ignores the rest")
{
    struct Case
    {
        const char* json;
        double x, y;
    };
    // A value of the wrong type counts as 0 in its own position and does not shift the next one:
    // "[null, -4.5]" gives (0, -4.5). Elements after the second are ignored.
    const Case cases[] = {
        {"[3]", 3, 0},
        {"[]", 0, 0},
        {"[\"a\", true]", 0, 0},
        {"[1, 2, 3]", 1, 2},
        {"[null, -4.5]", 0, -4.5},
        {"[[1], {\"x\": 2}]", 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.json);
        const Point2d p = pointFromJson(arrayOf(c.json));
        CHECK(p.x == c.x);
        CHECK(p.y == c.y);
    }
    CHECK(jsonFromPoint(1.5, -2) == arrayOf("[1.5, -2]"));
    CHECK(jsonFromPoint(Point2d(7, 8)) == arrayOf("[7, 8]"));
}

TEST_CASE("polygon and point list forms")
{
    // The bare 5 is not skipped but becomes (0, 0), so the points after it keep their index.
    const QPolygonF read = polygonFromJson(arrayOf("[[1, 2], 5, [3, 4]]"));
    CHECK(read == QPolygonF(QVector<QPointF>{QPointF(1, 2), QPointF(0, 0), QPointF(3, 4)}));
    CHECK(polygonFromJson(QJsonArray()).isEmpty());

    const QPolygonF square(QVector<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 0.125)});
    CHECK(polygonFromJson(jsonFromPolygon(square)) == square);

    CPolyline2d pl;
    pl.AddPoint(1, 2);
    pl.AddPoint(-3, 4.25);
    CHECK(jsonFromPointList(pl) == arrayOf("[[1, 2], [-3, 4.25]]"));
    CHECK(jsonFromPointList(CPolyline2d()).isEmpty());
}

TEST_CASE("integer lists read only integral numbers")
{
    CHECK(jsonFromIntList({4, 0, -1}) == arrayOf("[4, 0, -1]"));
    // Nothing is rounded, converted or dropped: 2.5 and "3" both become 0 and seven entries stay
    // seven. 3.0 passes because its value is whole, however it is spelled.
    CHECK(intListFromJson(arrayOf("[1, 2.5, true, \"3\", null, -7, 3.0]")) ==
          QVector<int>({1, 0, 0, 0, 0, -7, 3}));
}

TEST_CASE("transform form row by row")
{
    CHECK(jsonFromTransform(QTransform()) == arrayOf("[1, 0, 0, 0, 1, 0, 0, 0, 1]"));
    // The translation sits in the seventh and eighth places, the start of the third row.
    CHECK(jsonFromTransform(QTransform::fromTranslate(5, 7)) == arrayOf("[1, 0, 0, 0, 1, 0, 5, 7, 1]"));

    const QTransform samples[] = {QTransform(), QTransform::fromTranslate(5, 7),
                                  QTransform(1, 2, 0.5, 3, 4, 0.25, 5, 6, 2)};
    for (const QTransform& t : samples) {
        // No sample contains a 9, so an element the reader failed to write would show up in the
        // comparison.
        QTransform back(9, 9, 9, 9, 9, 9, 9, 9, 9);
        CHECK(transformFromJson(jsonFromTransform(t), back));
        CHECK(back == t);
    }

    // With eight numbers the ninth is read as 0, replacing the 1 of a default transform. The
    // output is therefore changed even when the answer is false.
    QTransform shortOne;
    CHECK_FALSE(transformFromJson(arrayOf("[1, 0, 0, 0, 1, 0, 5, 7]"), shortOne));
    CHECK(shortOne.m33() == 0);
    CHECK(shortOne.m31() == 5);
    CHECK(shortOne.m32() == 7);

    // A non-number is still written into the transform, as 0, but the answer is false.
    QTransform mixed;
    CHECK_FALSE(transformFromJson(arrayOf("[1, 0, 0, 0, 1, 0, \"5\", 7, 1]"), mixed));
    CHECK(mixed.m31() == 0);
    CHECK(mixed.m32() == 7);
}

TEST_CASE("feeds read missing keys as 0 and integers strictly")
{
    FeedSpeeds f;
    f.feedrate = 1200.5;
    f.plungerate = 300;
    f.rpm = 18000;
    f.flag = true;
    const QJsonObject o = jsonFromFeeds(f);
    CHECK(o.size() == 3);
    const FeedSpeeds back = feedsFromJson(o);
    CHECK(back.feedrate == 1200.5);
    CHECK(back.plungerate == 300);
    CHECK(back.rpm == 18000);
    CHECK_FALSE(back.flag); // not stored

    struct Case
    {
        const char* json;
        double feed, plunge;
        int rpm;
    };
    // Each key is judged alone: a text "5" for the feed rate gives 0 while the plunge rate beside
    // it still reads as 2. A fractional rpm becomes 0, not 18000.
    const Case cases[] = {
        {"{}", 0, 0, 0},
        {"{\"rpm\": 18000}", 0, 0, 18000},
        {"{\"rpm\": 18000.5}", 0, 0, 0},
        {"{\"rpm\": \"18000\", \"feedrate\": \"5\", \"plungerate\": 2}", 0, 2, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.json);
        const FeedSpeeds r = feedsFromJson(objectOf(c.json));
        CHECK(r.feedrate == c.feed);
        CHECK(r.plungerate == c.plunge);
        CHECK(r.rpm == c.rpm);
        CHECK_FALSE(r.flag);
    }
}

TEST_CASE("cutter form")
{
    Op2dCutter c;
    c.diameter = 6.35;
    c.fluteLength = 22;
    c.taperAngle = 30;
    c.numFlutes = 3;
    c.toolNumber = 7;
    c.shapeCode = 1;
    const QJsonObject o = jsonFromCutter(c);
    CHECK(o.value("is_ball").toBool());
    CHECK(o.value("length").toDouble() == 22);
    const Op2dCutter back = cutterFromJson(o);
    CHECK(back.diameter == 6.35);
    CHECK(back.fluteLength == 22);
    CHECK(back.taperAngle == 30);
    CHECK(back.numFlutes == 3);
    CHECK(back.toolNumber == 7);
    CHECK(back.shapeCode == 1);

    // Only a ball end is a ball end: any other shape code is written flat.
    c.shapeCode = 2;
    // The default of true makes a missing or non-boolean key fail here, so the check proves that
    // false was really written.
    CHECK_FALSE(jsonFromCutter(c).value("is_ball").toBool(true));

    const Op2dCutter empty = cutterFromJson(QJsonObject());
    CHECK(empty.diameter == 0);
    CHECK(empty.fluteLength == 0);
    CHECK(empty.taperAngle == 0);
    CHECK(empty.numFlutes == 0);
    CHECK(empty.toolNumber == 0);
    CHECK(empty.shapeCode == 0);
}
