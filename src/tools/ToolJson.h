#pragma once
// The JSON object of a tool record (inside toolpaths and settings) and the application's tool list.

#include "tools/qvTool.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// No length, angle, rate or stepover of the tool is NaN or infinite. Every reader refuses a tool
// that fails this: it would cut nothing sound.
bool toolNumbersFinite(const qvTool& tool);

// Always 23 keys; "corner_radius" is the radius the type implies.
QJsonObject toolToJson(const qvTool& tool);
// Never fails: a missing or wrong-typed key reads as its default.
qvTool toolFromJson(const QJsonObject& object);

// The application's own tools.
struct ToolList
{
    QVector<qvTool> tools;
    QString name;
    int invalid = 0; // tools left out for a number that is NaN or infinite
};

// Read-only tools are left out: they come back from the libraries.
QJsonArray jsonFromToolList(const QVector<qvTool>& tools);
// Tools numbered 0 or less are dropped, and tools with a number that is not finite.
ToolList toolListFromJson(const QJsonArray& array);
