// The element's JSON form: what the clipboard and the document file store.

#include "elements/DocElementEx.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"
#include "cad2d/TextGeometry.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPolygonF>

#include <string>
#include <vector>

namespace {

// One element of each kind, on a named coloured locked layer, in two groups.
std::vector<DocElementExPtr> sixKinds()
{
    const ElementGeometryPtr shapes[] = {
        CircleGeometry::create(1.0, 2.0, 3.0),
        LineGeometry::create(0.0, 0.0, 10.0, 5.0),
        PathGeometry::fromPolygon(QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(4, 3)})),
        RectangleGeometry::create(0, {}, 1.0, 2.0, 11.0, 7.0, 0.5, 0.0),
        RegularPolygonGeometry::create(5, {}, Point2d(1.0, 1.0), 6.0, 10.0),
        TextGeometry::fromJson(QJsonObject{{"text", "Ab"}, {"font_height", 5.0}}),
    };
    std::vector<DocElementExPtr> out;
    int n = 0;
    for (const auto& g : shapes) {
        auto e = DocElementEx::create(DocElementEx::newId(), g);
        Layer l;
        l.name = QStringLiteral("Pocket %1").arg(n);
        l.red = 255;
        l.green = 215 - n;
        l.locked = true;
        l.visible = n % 2 == 0;
        e->setLayer(l);
        e->setGroups({QStringLiteral("{inner}"), QStringLiteral("{outer%1}").arg(n)});
        out.push_back(e);
        ++n;
    }
    return out;
}

// The six elements as one compact JSON array, the form handed to Python.
std::string sixKindsAsText()
{
    QJsonArray all;
    for (const auto& e : sixKinds())
        all.append(e->toJson());
    return QJsonDocument(all).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject parse(const char* text)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(text, &error).object();
    REQUIRE_MESSAGE(error.error == QJsonParseError::NoError, text);
    return o;
}

} // namespace

TEST_CASE("element JSON: every kind comes back with identity, groups, layer and shape")
{
    for (const auto& e : sixKinds()) {
        CAPTURE(std::string(e->geometry()->typeName()));
        const QJsonObject o = e->toJson();
        CHECK(o.value("geometryType").toString() == QString::fromUtf8(e->geometry()->typeName()));
        // Through text, as the clipboard and the file carry it.
        const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        const auto back = elementFromJson(QJsonDocument::fromJson(text).object());
        REQUIRE(bool(back));
        CHECK(back->id() == e->id());
        CHECK(back->groups() == e->groups());
        CHECK(back->layerRecord() == e->layerRecord());
        CHECK(std::string(back->geometry()->typeName()) == e->geometry()->typeName());
        // The kinds' own readers answer for the details; the element must hand them the same shape.
        CHECK(back->geometry()->pathCount() == e->geometry()->pathCount());
        const QRectF r0 = e->geometry()->boundingRect(), r1 = back->geometry()->boundingRect();
        CHECK(r1.topLeft() == r0.topLeft());
        CHECK(r1.size() == r0.size());
    }
}

TEST_CASE("element JSON: Python reads the written objects with the element keys and types")
{
    const std::string script = R"(
import json, sys
objs = json.loads(sys.stdin.read())
kinds = set()
for o in objs:
    assert isinstance(o['geometryType'], str), o
    kinds.add(o['geometryType'])
    assert isinstance(o['id'], str) and len(o['id']) == 38, o['id']
    g = o['group_id']
    assert isinstance(g, list) and len(g) == 2 and all(isinstance(x, str) for x in g), g
    assert g[0] == '{inner}', g
    layer = o['layer']
    assert sorted(layer) == ['blue', 'green', 'locked', 'name', 'red', 'uuid', 'visible'], layer
    for k in ('uuid', 'name'):
        assert isinstance(layer[k], str), (k, layer)
    for k in ('visible', 'locked'):
        assert isinstance(layer[k], bool), (k, layer)
    for k in ('red', 'green', 'blue'):
        assert type(layer[k]) is int, (k, layer)
    assert layer['red'] == 255 and layer['locked'] is True, layer
print(' '.join(sorted(kinds)))
)";
    const auto r = tsupport::RunPython(script, {}, sixKindsAsText());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    CHECK(r.out == "circle line path rectangle regular_polygon text\n");
}

TEST_CASE("element JSON: the element's own keys")
{
    const char* circle = R"("geometryType":"circle","center":[1,2],"radius":3)";
    struct Case
    {
        std::string json;
        bool element;
        const char* groups; // joined by commas
    };
    const Case cases[] = {
        {std::string("{") + circle + "}", false, ""},
        {std::string("{") + circle + R"(,"id":""})", false, ""},
        {std::string("{") + circle + R"(,"id":5})", false, ""},
        {std::string("{") + circle + R"(,"id":["{a}"]})", false, ""},
        {R"({"geometryType":"Circle","id":"{a}"})", false, ""},
        {R"({"geometryType":"polygon","id":"{a}"})", false, ""},
        {R"({"id":"{a}"})", false, ""},
        {std::string("{") + circle + R"(,"id":"{a}"})", true, ""},
        {std::string("{") + circle + R"(,"id":"{a}","group_id":["a","",5,"b"]})", true, "a,b"},
        {std::string("{") + circle + R"(,"id":"{a}","group_id":"a"})", true, ""},
        {std::string("{") + circle + R"(,"id":"{a}","group_id":{"0":"a"}})", true, ""},
        {std::string("{") + circle + R"(,"id":"{a}","group_id":[null,true,["x"],"z"]})", true, "z"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.json);
        const auto e = elementFromJson(parse(c.json.c_str()));
        CHECK(bool(e) == c.element);
        if (e) {
            CHECK(e->id() == "{a}");
            CHECK(e->groups().join(',') == c.groups);
        }
    }
    // Without an identifier the geometry is not even looked at.
    CHECK_FALSE(bool(DocElementEx::fromJson(parse(R"({"id":""})"), CircleGeometry::create(0, 0, 1))));
    CHECK(bool(DocElementEx::fromJson(parse(R"({"id":"{a}"})"), CircleGeometry::create(0, 0, 1))));
}

TEST_CASE("element JSON: a missing or damaged layer reads as the default layer's identifier")
{
    for (const char* layer : {"", R"(,"layer":5)", R"(,"layer":"x")", R"(,"layer":[{"uuid":"{l}"}])",
                              R"(,"layer":{})", R"(,"layer":{"visible":1,"locked":"yes","red":12.5})"}) {
        CAPTURE(layer);
        const std::string json = std::string(R"({"geometryType":"line","id":"{a}")") + layer + "}";
        const auto e = elementFromJson(parse(json.c_str()));
        REQUIRE(bool(e));
        CHECK(e->layerRecord() == Layer(QString()));
        CHECK(e->isVisible());
        CHECK_FALSE(e->isLocked());
    }
}

TEST_CASE("element JSON: objects damaged key by key read with defaults or as nothing")
{
    // Python takes the objects written here and replaces the value of each key in turn by values of
    // every other JSON type; each result must read without harm.
    const std::string script = R"(
import json, sys
objs = json.loads(sys.stdin.read())
bad = [None, True, 0, -1, 1e300, 2.5, "", "x", [], [1, "a"], [[1, 2], None], {}, {"a": [1]}]
out = []
for o in objs:
    for key in sorted(o):
        for v in bad:
            d = dict(o)
            d[key] = v
            out.append({"key": key, "obj": d})
    d = dict(o)
    del d['layer']
    out.append({"key": "layer", "obj": d})
print(json.dumps(out))
)";
    const auto r = tsupport::RunPython(script, {}, sixKindsAsText());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    const QJsonArray cases = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    REQUIRE(cases.size() > 300);
    int elements = 0;
    for (const QJsonValue& v : cases) {
        const QString key = v["key"].toString();
        const QJsonObject o = v["obj"].toObject();
        CAPTURE(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
        const auto e = elementFromJson(o);
        const bool keepsId = key != "id" || (o["id"].isString() && !o["id"].toString().isEmpty());
        const bool keepsKind = key != "geometryType";
        if (!keepsId || !keepsKind)
            CHECK_FALSE(bool(e));
        // The element's own keys never cost the element; a damaged shape is its reader's call.
        if (key == "group_id" || key == "layer")
            CHECK(bool(e));
        if (!e)
            continue;
        ++elements;
        CHECK(e->id() == o["id"].toString());
        if (key == "layer")
            CHECK(e->layerRecord() == Layer(QString()));
        // Of the damaged values only [1, "a"] holds a usable group.
        if (key == "group_id")
            CHECK(e->groups() == (o["group_id"] == QJsonArray{1, "a"} ? QStringList({"a"}) : QStringList()));
    }
    CHECK(elements > 0);
}
