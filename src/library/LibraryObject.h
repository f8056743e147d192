#pragma once
// One ready-made drawing of the design-element library, copied by value.

#include <QMetaType>
#include <QString>

struct LibraryObject
{
    QString name;         // file name without the ".svg" ending
    QString category;     // the folder directly holding the drawing; empty at the root
    QString thumbnailKey; // the thumbnail file is this key + ".png" in the cache folder
    QString contentKey;   // tells equal drawings apart from different ones
    QString source;       // a file path, or "DB:" + the row's name as stored
};

Q_DECLARE_METATYPE(LibraryObject)
