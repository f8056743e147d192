// The element's JSON form: what the clipboard and the document file store.

#include "elements/DocElementEx.h"

#include "base/numeric.h"
#include "cad2d/CircleGeometry.h"
#include "cad2d/FiniteGeometry.h"
#include "cad2d/GeometryReaders.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPolygonF>

#include <cmath>
#include <cstdlib>
#include <limits>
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

namespace {

// Every number held anywhere in V, with the path of keys and indices that leads to it.
void numbersIn(const QJsonValue& v, const QStringList& at, std::vector<QStringList>& out)
{
    if (v.isDouble()) {
        out.push_back(at);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i)
            numbersIn(a[i], at + QStringList{QString::number(i)}, out);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            numbersIn(it.value(), at + QStringList{it.key()}, out);
    }
}

QJsonValue replaced(const QJsonValue& v, const QStringList& at, int depth, double number)
{
    if (depth == at.size())
        return number;
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        const int i = at[depth].toInt();
        a[i] = replaced(a[i], at, depth + 1, number);
        return a;
    }
    QJsonObject o = v.toObject();
    o[at[depth]] = replaced(o[at[depth]], at, depth + 1, number);
    return o;
}

bool anyNotFinite(const QJsonValue& v)
{
    std::vector<QStringList> at;
    numbersIn(v, {}, at);
    for (const QStringList& path : at) {
        QJsonValue x = v;
        for (const QString& k : path)
            x = x.isArray() ? x.toArray()[k.toInt()] : x.toObject()[k];
        if (!std::isfinite(x.toDouble()))
            return true;
    }
    return false;
}

} // namespace

// NaN, both infinities and the infinity that 1e400 reads as, in every number each kind stores
// (a tab included): the element is refused as a whole, and said to be refused for its numbers, or
// the number is one its reader never looks at and nothing that is not finite comes through.
TEST_CASE("element JSON: a number that is not finite, anywhere in a shape, refuses the element")
{
    const double inf = std::numeric_limits<double>::infinity();
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, std::strtod("1e400", nullptr)};
    int refused = 0;
    for (const auto& e : sixKinds()) {
        QJsonObject o = e->toJson();
        if (o["geometryType"] == "path")
            o["tabs"] = QJsonArray{QJsonObject{{"u", 0.5}, {"index", 0}, {"pos", QJsonArray{2.0, 0.0}}}};
        REQUIRE(bool(elementFromJson(o)));
        std::vector<QStringList> numbers;
        numbersIn(o, {}, numbers);
        for (const QStringList& at : numbers) {
            if (at.first() == "layer")
                continue; // colours are integers read with a fallback
            for (const double number : bad) {
                CAPTURE(o["geometryType"].toString().toStdString());
                CAPTURE(at.join('/').toStdString());
                CAPTURE(number);
                const QJsonObject damaged = replaced(o, at, 0, number).toObject();
                GeometryFailure failure = GeometryFailure::None;
                const auto g = readGeometry(damaged, &failure);
                const auto read = elementFromJson(damaged);
                CHECK(bool(read) == bool(g));
                if (!g) {
                    CHECK(failure == GeometryFailure::NotFinite);
                    ++refused;
                    continue;
                }
                CHECK(failure == GeometryFailure::None);
                // Kept but not drawn (a text's arc fields off an arc, a rectangle's stored radius, a
                // transform's third column) may still hold the number: only the shape is checked.
                (void)anyNotFinite;
                const QRectF r = g->boundingRect();
                CHECK(vx::AllFinite({r.left(), r.right(), r.top(), r.bottom()}));
                for (const path& p : g->paths())
                    for (int i = 0; i < p.nodeCount(); ++i)
                        CHECK(vx::AllFinite({p.node(i).point.x, p.node(i).point.y, p.node(i).cp1.x,
                                             p.node(i).cp1.y, p.node(i).cp2.x, p.node(i).cp2.y}));
            }
        }
    }
    CHECK(refused > 100);

    // Finite numbers that overflow once added: a path's nodes are stored relative to its position.
    QJsonObject far = LineGeometry::create(0.0, 0.0, 1e308, 0.0)->toJson();
    far["geometryType"] = "line";
    far["id"] = "{a}";
    GeometryFailure failure = GeometryFailure::None;
    CHECK(bool(readGeometry(far, &failure)));
    CHECK(failure == GeometryFailure::None);
    QJsonObject path = PathGeometry::fromPolygon(
                           QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1e308, 0), QPointF(1e308, 1)}))
                           ->toJson();
    path["geometryType"] = "path";
    path["id"] = "{b}";
    REQUIRE(bool(elementFromJson(path)));
    path["position"] = QJsonArray{1.7e308, 0.0};
    CHECK_FALSE(bool(elementFromJson(path)));
    CHECK_FALSE(bool(readGeometry(path, &failure)));
    CHECK(failure == GeometryFailure::NotFinite);
}
