#pragma once
// Reading the announcements that sender programs broadcast, and deciding whose we believe.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

struct SenderAnnouncement
{
    QString name;  // spaces and tabs removed, at most kMaxTextLength characters
    QString state; // likewise; empty when the datagram had no "state"
    qint32 number = 0;
    bool hasSenderKey = false; // the "Sendrel" key was present, whatever its value
};

constexpr int kMaxAnnouncedTextLength = 64;

// Pieces are "key:value" separated by ";"; a piece that is not exactly two parts is ignored.
SenderAnnouncement parseSenderAnnouncement(const QByteArray& datagram);

// True when from is an address of this computer (any loopback address included) or lies in the
// subnet of one of the given interface entries. An entry with no usable netmask, or one that
// would span the whole address space, only matches its own address.
bool isLocalSenderAddress(const QHostAddress& from, const QList<QNetworkAddressEntry>& entries);

// The address entries of every interface of this computer.
QList<QNetworkAddressEntry> localAddressEntries();
