#pragma once
// UUID texts that identify document items, and the renewal of identifiers when items are pasted
// or duplicated: one map per operation gives every occurrence of an old id the same new id.

#include <QMap>
#include <QString>
#include <QStringList>

#include <string>

// A fresh random UUID, braced and in lower case: {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.
QString newUuidString();

// The new id for `id`, made and remembered on first sight. An empty id stays empty and is not
// entered in the map.
QString mapToNewUuid(QMap<QString, QString>& map, const QString& id);
std::string mapToNewUuidStd(QMap<QString, QString>& map, const std::string& id);
QStringList mapToNewUuidList(QMap<QString, QString>& map, const QStringList& ids);
