/*
 * Converts layer records to and from JSON, compares them and supplies a table of named colours.
 * Reading is lenient: small typed helpers replace a missing or mistyped value with a default, so
 * damaged fields never make a read fail. The single-layer reader does the work for both the value
 * and the array forms.
 */
#include "elements/Layer.h"

#include "base/uuidmap.h"

#include <cmath>
#include <limits>

// A layer made without an identifier gets a new one, so two such layers differ under operator==.
Layer::Layer() : uuid(newUuidString()) {}

Layer::Layer(const QString& id) : uuid(id) {}

// The identifier counts as well, so layers that look alike are still different if their
// identifiers differ.
bool Layer::operator==(const Layer& other) const
{
    return uuid == other.uuid && name == other.name && red == other.red && green == other.green &&
           blue == other.blue && visible == other.visible && locked == other.locked;
}

std::vector<NamedColor> defaultLayerColors()
{
    // Each colour packs red, green and blue as 0xRRGGBB: Gold, 0xFFD700, is 255, 215, 0.
    return {
        {QStringLiteral("Black"), 0x000000},    {QStringLiteral("Olive"), 0x808000},
        {QStringLiteral("Aqua"), 0x00FFFF},     {QStringLiteral("Green"), 0x008000},
        {QStringLiteral("Teal"), 0x008080},     {QStringLiteral("Navy"), 0x000080},
        {QStringLiteral("Lime"), 0x00FF00},     {QStringLiteral("Purple"), 0x800080},
        {QStringLiteral("Gold"), 0xFFD700},     {QStringLiteral("DeepSkyBlue"), 0x00BFFF},
        {QStringLiteral("DeepPink"), 0xFF1493}, {QStringLiteral("Gray"), 0x808080},
        {QStringLiteral("Red"), 0xFF0000},      {QStringLiteral("Maroon"), 0x800000},
        {QStringLiteral("Yellow"), 0xFFFF00},   {QStringLiteral("Silver"), 0xC0C0C0},
    };
}

QJsonObject layerToJson(const Layer& layer)
{
    QJsonObject o;
    o.insert(QStringLiteral("uuid"), layer.uuid);
    o.insert(QStringLiteral("name"), layer.name);
    o.insert(QStringLiteral("visible"), layer.visible);
    o.insert(QStringLiteral("locked"), layer.locked);
    o.insert(QStringLiteral("red"), layer.red);
    o.insert(QStringLiteral("green"), layer.green);
    o.insert(QStringLiteral("blue"), layer.blue);
    return o;
}

namespace {

QString stringOr(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

bool boolOr(const QJsonObject& o, const QString& key, bool fallback)
{
    // Nothing is converted: the number 1 or the text "true" gives the fallback.
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

// Only a whole number that fits an int counts; anything else is 0 (a huge value would not survive
// the conversion).
int wholeNumberOrZero(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return 0;
    // JSON numbers arrive as doubles: 128.0 gives 128, while 12.5 and 3000000000 give 0. The range
    // is tested before the cast, which is undefined for a value outside int. Colours are not held
    // to 0 to 255, so 300 stays 300.
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(d);
}

} // namespace

// Overwrites each field it reads, so nothing of the caller's earlier values for them survives, not
// even the identifier when the key is missing.
bool layerFromJson(const QJsonObject& json, Layer& layer)
{
    layer.uuid = stringOr(json, QStringLiteral("uuid"));
    layer.name = stringOr(json, QStringLiteral("name"));
    layer.visible = boolOr(json, QStringLiteral("visible"), true);
    layer.locked = boolOr(json, QStringLiteral("locked"), false);
    layer.red = wholeNumberOrZero(json, QStringLiteral("red"));
    layer.green = wholeNumberOrZero(json, QStringLiteral("green"));
    layer.blue = wholeNumberOrZero(json, QStringLiteral("blue"));
    return true;
}

// A value that is not an object counts as an empty one and yields the defaults.
bool layerFromJsonValue(const QJsonValue& value, Layer& layer)
{
    return layerFromJson(value.toObject(), layer);
}

QJsonArray layersToJson(const std::vector<Layer>& layers)
{
    QJsonArray a;
    for (const Layer& l : layers)
        a.append(layerToJson(l));
    return a;
}

bool layersFromJson(const QJsonArray& array, std::vector<Layer>& layers)
{
    // Entries that are not objects are skipped here, instead of becoming default layers. Results
    // are added behind whatever the vector already holds.
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            continue;
        Layer l;
        layerFromJson(v.toObject(), l);
        layers.push_back(l);
    }
    return true;
}
