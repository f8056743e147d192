/*
 * Reads the datagrams by which senders announce themselves and decides whether a source address is
 * near enough to be listed. IPCClient fetches the local address entries once for each batch of
 * datagrams, tests the source against them, and parses only what passes.
 */
#include "links/SenderDiscovery.h"

#include "links/LinkText.h"

#include <QNetworkInterface>
#include <QStringList>

namespace {

QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\t'));
    // Cut after the blanks are gone, so they do not use up the length limit.
    return text.left(kMaxAnnouncedTextLength);
}

} // namespace

SenderAnnouncement parseSenderAnnouncement(const QByteArray& datagram)
{
    const QString text = linkTextUpToNul(datagram);
    SenderAnnouncement result;
    for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        // A value containing a colon makes three parts, and the whole piece is skipped. "name:Shop
        // 1;state:INIT;Sendrel:7" gives Shop1, INIT and 7; a repeated key overwrites the earlier
        // value.
        if (parts.size() != 2)
            continue;
        const QString& key = parts[0];
        const QString& value = parts[1];
        if (key == QLatin1String("name")) {
            result.name = withoutBlanks(value);
        } else if (key == QLatin1String("state")) {
            result.state = withoutBlanks(value);
        } else if (key == QLatin1String("Sendrel")) {
            bool ok = false;
            const int number = value.toInt(&ok);
            result.number = ok ? number : 0;
            // Set even when the number does not parse: the key alone marks a sender.
            result.hasSenderKey = true;
        }
    }
    return result;
}

bool isLocalSenderAddress(const QHostAddress& from, const QList<QNetworkAddressEntry>& entries)
{
    if (from.isNull())
        return false;
    if (from.isLoopback())
        return true;
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().isNull())
            continue;
        // Lets an IPv4 source reported in its IPv6-mapped form match the plain IPv4 entry.
        if (entry.ip().isEqual(from, QHostAddress::ConvertV4MappedToIPv4))
            return true;
        // A prefix of 0 would make the whole internet our neighbourhood.
        const int prefix = entry.prefixLength();
        if (prefix > 0 && from.isInSubnet(entry.ip(), prefix))
            return true;
    }
    return false;
}

QList<QNetworkAddressEntry> localAddressEntries()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        entries += iface.addressEntries();
    return entries;
}
