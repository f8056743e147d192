#pragma once
// The JSON object of a tool record (inside toolpaths and settings) and the application's tool list.

#include "tools/qvTool.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// Always 23 keys; "corner_radius" is the radius the type implies.
QJsonObject toolToJson(const qvTool& tool);
// Never fails: a missing or wrong-typed key reads as its default.
qvTool toolFromJson(const QJsonObject& object);

// The application's own tools.
struct ToolList
{
    QVector<qvTool> tools;
    QString name;
};

// Read-only tools are left out: they come back from the libraries.
QJsonArray jsonFromToolList(const QVector<qvTool>& tools);
// Tools numbered 0 or less are dropped.
ToolList toolListFromJson(const QJsonArray& array);
