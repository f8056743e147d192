#pragma once
// Turns the JSON of a stored or pasted element back into its geometry: one reader per kind, chosen
// by the object's "geometryType". The table is complete before main runs and never changes, so
// any thread may read it without a lock.

#include "cad2d/ElementGeometry.h"

#include <QJsonObject>
#include <QMetaType>

#include <functional>
#include <map>
#include <memory>
#include <string>

using ElementGeometryPtr = std::shared_ptr<ElementGeometry const>;
Q_DECLARE_METATYPE(ElementGeometryPtr)

using GeometryReader = std::function<ElementGeometryPtr(const QJsonObject&)>;

// Type key (UTF-8, exact case) to reader; each reader takes the whole element object.
const std::map<std::string, GeometryReader>& geometryReaders();

// Null when "geometryType" is missing, not a string or not a key of the table.
ElementGeometryPtr geometryFromJson(const QJsonObject& json);

enum class GeometryFailure
{
    None,
    Unreadable, // no "geometryType" the reader table holds, or its reader made nothing
    NotFinite   // read, but a number of the shape came out NaN or infinite
};

// geometryFromJson, telling in FAILURE (when given) why it gave nothing.
ElementGeometryPtr readGeometry(const QJsonObject& json, GeometryFailure* failure);
