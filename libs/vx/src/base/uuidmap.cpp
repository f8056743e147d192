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
    const auto found = map.constFind(id);
    if (found != map.constEnd())
        return found.value();
    const QString fresh = newUuidString();
    map.insert(id, fresh);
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
