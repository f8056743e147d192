#pragma once
// The record of one design layer. Layers are found by their identifier, never by their name; the
// fallback layer "DEFAULT" is the one whose identifier is the empty text. Every element keeps its
// own copy of its layer's record, so the record is a plain value.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <vector>

struct Layer
{
    // A fresh identifier: a layer nobody else carries.
    Layer();
    // Takes the identifier as given; the empty text is the default layer's and is never renewed.
    explicit Layer(const QString& id);

    // "The colour is unset": the canvas then keeps its own pen colour.
    bool hasNoColor() const { return red <= 0 && green <= 0 && blue <= 0; }

    bool operator==(const Layer& other) const;
    bool operator!=(const Layer& other) const { return !(*this == other); }

    QString uuid;
    QString name;
    int red = 0;
    int green = 0;
    int blue = 0;
    bool visible = true;
    bool locked = false;
};
Q_DECLARE_METATYPE(Layer)

struct NamedColor
{
    QString name;
    int value = 0; // red * 65536 + green * 256 + blue
};

// The 16 colours new layers cycle through, in the order the colour picker shows them.
std::vector<NamedColor> defaultLayerColors();

QJsonObject layerToJson(const Layer& layer);
// Lenient on purpose: a damaged object still gives a usable layer. Every field is overwritten;
// a missing or mistyped value takes its default. Always true.
bool layerFromJson(const QJsonObject& json, Layer& layer);
bool layerFromJsonValue(const QJsonValue& value, Layer& layer);
QJsonArray layersToJson(const std::vector<Layer>& layers);
// Appends one layer per object of the array; other entries are skipped. Always true.
bool layersFromJson(const QJsonArray& array, std::vector<Layer>& layers);
