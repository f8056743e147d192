#include "base/uuidmap.h"

#include <QUuid>

QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

QString mapToNewUuid(IdMap& map, const QString& id)
{
    if (id.isEmpty())
        return id;
    // One hash of the id for a new id too: the slot made is the one filled.
    const int before = map.size();
    QString& slot = map[id];
    if (map.size() != before)
        slot = newUuidString();
    return slot;
}

std::string mapToNewUuidStd(IdMap& map, const std::string& id)
{
    return mapToNewUuid(map, QString::fromStdString(id)).toStdString();
}

QStringList mapToNewUuidList(IdMap& map, const QStringList& ids)
{
    QStringList out;
    out.reserve(ids.size());
    for (const QString& id : ids)
        out.append(mapToNewUuid(map, id));
    return out;
}
