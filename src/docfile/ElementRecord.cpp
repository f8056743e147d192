/*
 * Turns the JSON text of one path element into its id, geometry, layer and group list without
 * building Qt JSON objects. The text is parsed once into a RecordJson, whose values are addressed
 * by index with 0 as the root, and small helpers turn such indices into points, polygons and
 * flags. Missing or mistyped values read as defaults instead of failing. Records it cannot handle
 * are declined, and the caller must then read them through Qt.
 */
#include "docfile/ElementRecord.h"

#include "docfile/RecordJson.h"

#include "cad2d/FiniteGeometry.h"
#include "cad2d/PathGeometry.h"

namespace {

using Kind = RecordJson::Kind;

// What a missing or mistyped value reads as through QJsonValue: an empty object or array.
long member(const RecordJson& json, long object, const char* key)
{
    // -1 stands for "no such value" and can be passed on to the other readers, so lookups chain
    // without a test after each step.
    return json.isKind(object, Kind::Object) ? json.member(std::size_t(object), key) : -1;
}

// Calls f with the index of each entry of an array; nothing for any other value.
template <typename F> void forEachEntry(const RecordJson& json, long array, F f)
{
    if (!json.isKind(array, Kind::Array))
        return;
    // Values lie one after another, so the first entry follows directly after its array. next()
    // steps over a whole entry with all it contains, which is why adding 1 would not do for nested
    // arrays.
    std::size_t at = std::size_t(array) + 1;
    for (std::uint32_t k = 0; k < json[std::size_t(array)].count; ++k) {
        f(long(at));
        at = json.next(at);
    }
}

Point2d point(const RecordJson& json, long array)
{
    // Missing coordinates count as 0: [3] gives (3, 0), and a value that is no array gives (0, 0).
    if (!json.isKind(array, Kind::Array))
        return Point2d(0.0, 0.0);
    return Point2d(json.number(json.entry(std::size_t(array), 0), 0.0),
                   json.number(json.entry(std::size_t(array), 1), 0.0));
}

QPolygonF polygon(const RecordJson& json, long array)
{
    QPolygonF out;
    if (json.isKind(array, Kind::Array))
        out.reserve(int(json[std::size_t(array)].count));
    forEachEntry(json, array, [&](long e) {
        const Point2d p = point(json, e);
        out.append(QPointF(p.x, p.y));
    });
    return out;
}

QVector<int> integers(const RecordJson& json, long array)
{
    QVector<int> out;
    if (json.isKind(array, Kind::Array))
        out.reserve(int(json[std::size_t(array)].count));
    forEachEntry(json, array, [&](long e) { out.append(json.integer(e, 0)); });
    return out;
}

bool flagOr(const RecordJson& json, long value, bool fallback)
{
    return json.isKind(value, Kind::Bool) ? json[std::size_t(value)].flag : fallback;
}

} // namespace

RecordRead readPathRecord(RecordJson& json, const std::string& text, ElementRecord& out)
{
    if (!json.parse(text.data(), text.size()))
        return RecordRead::Declined;
    // Both checks for declining so far come before out is touched, so the caller's record is still
    // as it was.
    const long tabs = json.member(0, "tabs");
    // Tabs are rare; their reader stays the only one.
    if (json.isKind(tabs, Kind::Array) && json[std::size_t(tabs)].count > 0)
        return RecordRead::Declined;

    out.geometry = nullptr;
    out.id = json.string(json.member(0, "id"));
    // A record without an id is skipped, not declined. Layer and groups keep what they held
    // before, so the caller must look at geometry first.
    if (out.id.isEmpty())
        return RecordRead::Read;
    out.geometry = PathGeometry::fromNodeForm(
        point(json, json.member(0, "position")), polygon(json, json.member(0, "points")),
        polygon(json, json.member(0, "cp1")), polygon(json, json.member(0, "cp2")),
        integers(json, json.member(0, "point_type")), integers(json, json.member(0, "smooth")), {});
    // The registry's reader refuses it the same way, and a failed record is reported there.
    if (out.geometry && !isFiniteGeometry(*out.geometry)) {
        out.geometry = nullptr;
        return RecordRead::Declined;
    }

    const long layer = json.member(0, "layer");
    // Without a layer object each lookup gives -1, and the layer comes out visible, unlocked and
    // black.
    out.layer.uuid = json.string(member(json, layer, "uuid"));
    out.layer.name = json.string(member(json, layer, "name"));
    out.layer.visible = flagOr(json, member(json, layer, "visible"), true);
    out.layer.locked = flagOr(json, member(json, layer, "locked"), false);
    out.layer.red = json.integer(member(json, layer, "red"), 0);
    out.layer.green = json.integer(member(json, layer, "green"), 0);
    out.layer.blue = json.integer(member(json, layer, "blue"), 0);

    // The record may be reused between calls, so old groups must go first. Empty entries are
    // dropped: ["a", "", "b"] gives a and b.
    out.groups.clear();
    forEachEntry(json, json.member(0, "group_id"), [&](long e) {
        const QString g = json.string(e);
        if (!g.isEmpty())
            out.groups.append(g);
    });
    return RecordRead::Read;
}
