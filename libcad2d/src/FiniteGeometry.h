#pragma once
// Shapes made only of finite numbers. Stored and pasted shapes are read through these checks: one
// NaN or infinite coordinate reaches toolpaths and G-code and spoils every operation it meets.

#include "cad2d/ElementGeometry.h"
#include "cad2d/GeometryReaders.h"

#include <QJsonObject>

// No coordinate of any node, handles included, is NaN or infinite.
bool isFinitePath(const path& p);
// Every outline and every tab of G is finite.
bool isFiniteGeometry(const ElementGeometry& g);

enum class GeometryFailure
{
    None,
    Unreadable, // no "geometryType" the reader table holds, or its reader made nothing
    NotFinite   // read, but a number of the shape came out NaN or infinite
};

// geometryFromJson, telling in FAILURE (when given) why it gave nothing.
ElementGeometryPtr readGeometry(const QJsonObject& json, GeometryFailure* failure);
