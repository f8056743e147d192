#pragma once
// The element records of a document file that dominate a load, path elements, read straight from
// their text into the parts of an element, with the same results as the general reading through
// Qt's JSON and the geometry reader registry.

#include "elements/Layer.h"

#include "cad2d/GeometryReaders.h"

#include <QString>
#include <QStringList>

#include <string>

class RecordJson;

struct ElementRecord
{
    QString id;
    ElementGeometryPtr geometry; // null: the record makes no element
    Layer layer{QString()};
    QStringList groups;
};

enum class RecordRead
{
    Read,    // the parts are filled (a null geometry means the record is skipped)
    Declined // not read here: read the record through Qt
};

// Only records of the "path" kind are read here; json is scratch space kept between calls.
RecordRead readPathRecord(RecordJson& json, const std::string& text, ElementRecord& out);
