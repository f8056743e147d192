#include "base/uuidmap.h"

#include <QRandomGenerator>

#include <cstring>

QString newUuidString()
{
    // Written straight into the text: QUuid's own text form is made in Latin-1, measured and
    // converted, and a large insert draws thousands.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    unsigned char bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // the standard's variant
    static const char digits[] = "0123456789abcdef";
    QString text(38, Qt::Uninitialized);
    QChar* out = text.data();
    *out++ = QLatin1Char('{');
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    *out = QLatin1Char('}');
    return text;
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
