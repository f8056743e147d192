#include "base/uuidmap.h"

#include <QUuid>

QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

QString mapToNewUuid(QMap<QString, QString>& map, const QString& id)
{
    if (id.isEmpty())
        return id;
    // One descent of the tree for a new id too: the insertion takes the place found as its hint.
    const auto place = map.lowerBound(id);
    if (place != map.end() && place.key() == id)
        return place.value();
    const QString fresh = newUuidString();
    map.insert(place, id, fresh);
    return fresh;
}

std::string mapToNewUuidStd(QMap<QString, QString>& map, const std::string& id)
{
    return mapToNewUuid(map, QString::fromStdString(id)).toStdString();
}

QStringList mapToNewUuidList(QMap<QString, QString>& map, const QStringList& ids)
{
    QStringList out;
    out.reserve(ids.size());
    for (const QString& id : ids)
        out.append(mapToNewUuid(map, id));
    return out;
}
