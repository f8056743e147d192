/*
 * Checks the two halves of finding senders on the network: reading an announcement datagram into
 * name, state, number and key flag, and deciding from the source address whether to listen to it
 * at all. The address check takes the interface entries as an argument, so it runs here on made-up
 * networks first and then on the real entries of this computer.
 */
#include "links/SenderDiscovery.h"

#include <doctest/doctest.h>

#include <string>

namespace {

// A null netmask leaves the entry without one, a case the address check must handle.
QNetworkAddressEntry entry(const char* ip, const char* netmask)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    if (netmask)
        e.setNetmask(QHostAddress(QString::fromLatin1(netmask)));
    return e;
}

} // namespace

TEST_CASE("announcements are read piece by piece")
{
    struct Case
    {
        const char* datagram;
        const char* name;
        const char* state;
        int number;
        // Tells a missing Sendrel key from one whose value is empty or no number, since the number
        // is 0 in both cases.
        bool senderKey;
    };
    // Pieces are split at semicolons and count only with exactly one colon. Blanks and tabs vanish
    // from inside a value too, so "IN IT" reads as "INIT", but a blank before a key makes it
    // another key. Of repeated keys the last one wins.
    const Case cases[] = {
        {"name:Bench Mill;state:IN IT;Sendrel:3", "BenchMill", "INIT", 3, true},
        {"name:\tA b\t;state:I\tN IT;Sendrel:x", "Ab", "INIT", 0, true},
        {";;name:a;;Sendrel:-7;", "a", "", -7, true},
        {"name:a:b;state:INIT;Sendrel:1", "", "INIT", 1, true}, // two colons: the piece counts for nothing
        {"name:a;state:INIT", "a", "INIT", 0, false},
        {"Name:a; state:INIT;sendrel:1", "", "", 0, false}, // keys are exact
        {"name:first;name:last;Sendrel:1;Sendrel:2", "last", "", 2, true},
        {"Sendrel:", "", "", 0, true},
        {"", "", "", 0, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.datagram);
        const SenderAnnouncement a = parseSenderAnnouncement(QByteArray(c.datagram));
        CHECK(a.name == QString::fromUtf8(c.name));
        CHECK(a.state == QString::fromUtf8(c.state));
        CHECK(a.number == c.number);
        CHECK(a.hasSenderKey == c.senderKey);
    }
}

TEST_CASE("an announcement ends at its first NUL and its texts are capped")
{
    // The length 28 is 16 bytes of text, the NUL and 11 bytes after it. Without it QByteArray
    // would itself stop at the NUL and the parser would never see the state.
    const QByteArray cut("name:a;Sendrel:1\0;state:INIT", 28);
    CHECK(parseSenderAnnouncement(cut).state.isEmpty());

    const std::string exact(kMaxAnnouncedTextLength, 'n');
    const std::string longer(kMaxAnnouncedTextLength + 1, 's');
    const SenderAnnouncement a = parseSenderAnnouncement(
        QByteArray::fromStdString("name:" + exact + ";state:" + longer + ";Sendrel:1"));
    CHECK(a.name.size() == kMaxAnnouncedTextLength);
    CHECK(a.state == QString(kMaxAnnouncedTextLength, QLatin1Char('s')));
    // Blanks go before the cap counts.
    const SenderAnnouncement spaced =
        parseSenderAnnouncement(QByteArray::fromStdString("name: " + exact + " ;Sendrel:1"));
    // Were the cap applied first, the leading blank would use up one place and the name would come
    // out one character short.
    CHECK(spaced.name.size() == kMaxAnnouncedTextLength);
}

TEST_CASE("only this computer and its subnets may announce")
{
    const QList<QNetworkAddressEntry> entries = {
        entry("192.168.10.5", "255.255.255.0"),
        entry("10.1.2.3", "255.255.0.0"),
        entry("172.16.0.9", nullptr),   // no netmask: its own address only
        entry("100.64.0.1", "0.0.0.0"), // a catch-all mask must not open the door
        entry("fe80::1", "ffff:ffff:ffff:ffff::"),
    };
    struct Case
    {
        const char* from;
        bool accepted;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.3.4.5", true},
        {"::1", true},
        {"192.168.10.5", true},
        {"192.168.10.254", true},
        {"192.168.11.1", false},
        {"10.1.255.255", true},
        {"10.2.0.1", false},
        {"172.16.0.9", true},
        {"172.16.0.10", false},
        {"100.64.0.1", true},
        {"100.64.0.2", false},
        {"8.8.8.8", false},
        {"203.0.113.7", false},
        {"fe80::1234", true},
        {"2001:db8::1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.from);
        CHECK(isLocalSenderAddress(QHostAddress(QString::fromLatin1(c.from)), entries) == c.accepted);
    }
    // A private range earns nothing by itself: with no entries the address is refused.
    CHECK_FALSE(isLocalSenderAddress(QHostAddress("192.168.10.7"), {}));
}

TEST_CASE("this computer's own entries accept its addresses")
{
    // Depends on the machine running the test; with no entries the loop checks nothing.
    const QList<QNetworkAddressEntry> entries = localAddressEntries();
    for (const QNetworkAddressEntry& e : entries) {
        CAPTURE(e.ip().toString().toStdString());
        CHECK(isLocalSenderAddress(e.ip(), entries));
    }
}
