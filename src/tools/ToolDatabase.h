#pragma once
// Every tool library the program knows, in load order, with the machines and materials they name.

#include "tools/ToolLibrary2.h"

#include <QStringList>
#include <QVector>

#include <memory>

class ToolDatabase : public QVector<std::shared_ptr<ToolLibrary2>>
{
public:
    virtual ~ToolDatabase() = default;

    // Empties the database and reads every library file of the folders, each folder's entries in
    // name order regardless of case. Names starting with "!" or "~" are passed over.
    void load(const QStringList& folders);
    // Deletes the library's file (keeping a "~" copy) and drops it from the array on success.
    bool removeLibrary(const std::shared_ptr<ToolLibrary2>& library);

    QStringList materials;
    QStringList machines;
};
