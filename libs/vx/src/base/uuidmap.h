#pragma once
// UUID texts that identify document items, and the renewal of identifiers when items are pasted
// or duplicated: one map per operation gives every occurrence of an old id the same new id.

#include <QHash>
#include <QString>
#include <QStringList>

#include <string>

// A fresh random UUID, braced and in lower case: {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.
QString newUuidString();

// Old identifier to new. A hash: renewing a large design looks up every element, layer and group
// identifier, and ordered key comparisons of long texts cost more than hashing them once.
using IdMap = QHash<QString, QString>;

// The new id for `id`, made and remembered on first sight. An empty id stays empty and is not
// entered in the map.
QString mapToNewUuid(IdMap& map, const QString& id);
std::string mapToNewUuidStd(IdMap& map, const std::string& id);
QStringList mapToNewUuidList(IdMap& map, const QStringList& ids);
