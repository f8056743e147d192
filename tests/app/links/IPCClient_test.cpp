/*
 * Drives an IPCClient against fake peers on the loopback addresses and watches its signals. UDP
 * announcements fill the list of machines, a tick ages that list and opens the TCP link to the
 * sender on this computer, and sendLoadFile asks a chooser for a target before it transfers a
 * file. The client's own timer is set so slow that time passes only through tick(), which makes
 * ageing exact. Network results arrive later, so tests wait for a condition before checking. The
 * last tests cover temporary files and input floods.
 */
#include "links/IPCClient.h"

#include "links_fixtures.h"
#include "liveheap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>

using linktest::announce;
using linktest::waitUntil;

namespace {

// Ticks only when the test says so.
constexpr int kNoTicks = 3600 * 1000;

// Calls the slot by its name, which also works if it is not public. The string has to match the
// slot, since a mismatch shows only at run time. The direct connection means the tick is finished
// when this returns.
void tick(IPCClient& client)
{
    QMetaObject::invokeMethod(&client, "onTimer", Qt::DirectConnection);
}

// Collects what a client emits and stands in for the user who picks a machine. The handlers hold
// this object's address, so it has to stay where it was built.
struct Recorder
{
    int changed = 0;
    QStringList errors;
    std::vector<std::pair<QString, bool>> statuses;
    QStringList offered;
    QString offeredName;
    // Tells a chooser that was never asked from one that was offered an empty list.
    int chooserCalls = 0;

    // The choice is an index into the offered machines: 0 takes the first, -1 declines.
    explicit Recorder(IPCClient& client, int choice = 0)
    {
        QObject::connect(&client, &IPCClient::changed, [this] { ++changed; });
        QObject::connect(&client, &IPCClient::sendError, [this](const QString& m) { errors << m; });
        QObject::connect(&client, &IPCClient::fileStatus,
                         [this](const QString& n, bool ok) { statuses.emplace_back(n, ok); });
        client.setChooser([this, choice](const QStringList& machines, QString& name) {
            ++chooserCalls;
            offered = machines;
            offeredName = name;
            return choice;
        });
    }
};

// Sets the interval right after construction, before the caller gets the client, so that no tick
// of its own disturbs a test.
std::unique_ptr<IPCClient> makeClient(quint16 udpPort, quint16 tcpPort)
{
    auto client = std::make_unique<IPCClient>(udpPort, tcpPort);
    client->setTickInterval(kNoTicks);
    return client;
}

// A client that lists one ready machine on 127.0.0.1, talking to the given sender port.
std::unique_ptr<IPCClient> clientWithReadyMachine(quint16 tcpPort)
{
    // A fresh port for each client keeps the announcements of one test away from another.
    const quint16 udpPort = linktest::freeUdpPort();
    auto client = makeClient(udpPort, tcpPort);
    // INIT is the state that counts as ready. Without it the machine would be listed but could not
    // be sent to.
    announce(udpPort, {{"127.0.0.1", "name:Bench Mill;state:INIT;Sendrel:3"}});
    REQUIRE(waitUntil([&] { return client->machines().size() == 1; }));
    return client;
}

} // namespace

TEST_CASE("an announcement lists the machine until its sixth silent tick")
{
    const quint16 udpPort = linktest::freeUdpPort();
    auto client = makeClient(udpPort, linktest::freeTcpPort());
    Recorder rec(*client, -1);
    CHECK_FALSE(client->canSend());

    // Spaces are removed from the values, so "IN IT" still counts as INIT and the name becomes
    // "BenchMill".
    announce(udpPort, {{"127.0.0.1", "name:Bench Mill;state:IN IT;Sendrel:3"}});
    REQUIRE(waitUntil([&] { return client->machines().size() == 1; }));
    // Refers into the client's list, so it must not be used once ticks start to remove entries.
    const RemoteMachine& m = client->machines().front();
    CHECK(m.name == QStringLiteral("BenchMill"));
    CHECK(m.state == QStringLiteral("INIT"));
    CHECK(m.number == 3);
    CHECK(m.address == QHostAddress(QHostAddress::LocalHost));
    CHECK(client->canSend());
    CHECK(rec.changed == 1); // the datagram made canSend true

    // The recorder declines with -1. The user is asked, but nothing is connected or opened, which
    // is why the missing file causes no error below.
    client->sendLoadFile(QStringLiteral("/nonexistent/x.nc"), QStringLiteral("x.nc"));
    CHECK(rec.offered == QStringList{QStringLiteral("This Computer")});
    CHECK(rec.offeredName == QStringLiteral("x.nc"));

    // An entry survives kMaxAge ticks without news and goes on the next one.
    for (int i = 1; i <= IPCClient::kMaxAge; ++i) {
        tick(*client);
        CAPTURE(i);
        CHECK(client->machines().size() == 1);
    }
    // Growing older is no change worth a signal; only the loss of the last ready machine is.
    CHECK(rec.changed == 1);
    tick(*client);
    CHECK(client->machines().empty());
    CHECK_FALSE(client->canSend());
    CHECK(rec.changed == 2);
    CHECK(rec.errors.isEmpty());
    CHECK(rec.statuses.empty());
}

TEST_CASE("later announcements refresh their entry; the rest is filtered and capped")
{
    const quint16 udpPort = linktest::freeUdpPort();
    auto client = makeClient(udpPort, linktest::freeTcpPort());
    Recorder rec(*client, -1);

    // The second datagram lacks the Sendrel key and is ignored. In the third, "name:a:b" has one
    // colon too many, so that field is dropped and the machine is listed without a name.
    announce(udpPort, {{"127.0.0.1", "name:First;state:INIT;Sendrel:1"},
                       {"127.0.0.2", "name:NoKey;state:INIT"},
                       {"127.0.0.3", "name:a:b;state:RUN;Sendrel:2"}});
    REQUIRE(waitUntil([&] { return client->machines().size() == 2; }));
    waitUntil([] { return false; }, 100);
    REQUIRE(client->machines().size() == 2);
    CHECK(client->machines()[0].name == QStringLiteral("First"));
    CHECK(client->machines()[1].address == QHostAddress(QStringLiteral("127.0.0.3")));
    CHECK(client->machines()[1].name.isEmpty());
    CHECK(client->canSend());

    // A second instance behind the same address: the first name stays, the state follows.
    tick(*client);
    // No state is given here, which empties the stored one. An old INIT must not survive an
    // announcement that no longer claims it.
    announce(udpPort, {{"127.0.0.1", "name:Second;Sendrel:9"}});
    REQUIRE(waitUntil([&] { return client->machines()[0].age == 0; }));
    CHECK(client->machines()[0].name == QStringLiteral("First"));
    CHECK(client->machines()[0].number == 1);
    CHECK(client->machines()[0].state.isEmpty());
    // The remaining machine is in RUN, which is not ready either.
    CHECK_FALSE(client->canSend());
    // Found ready, then not ready: each datagram that turned canSend over said so.
    CHECK(rec.changed == 2);

    // Room for 32 machines, the ones already listed keep being refreshed.
    std::vector<std::pair<std::string, std::string>> many;
    // Forty new addresses, from .10 to .49, meet a list that already holds two. Thirty places are
    // free, so .39 is the last to get in. None gives a state, so none is ready.
    for (int i = 10; i < 50; ++i)
        many.emplace_back("127.0.0." + std::to_string(i), "name:M" + std::to_string(i) + ";Sendrel:1");
    // Sent last, so once its new state shows, the datagrams before it have been handled as well.
    many.emplace_back("127.0.0.3", "name:x;state:INIT;Sendrel:1");
    announce(udpPort, many);
    REQUIRE(waitUntil([&] { return client->machines()[1].state == QStringLiteral("INIT"); }));
    CHECK(client->machines().size() == static_cast<size_t>(IPCClient::kMaxMachines));
    CHECK(client->machines().back().name == QStringLiteral("M39"));
}

TEST_CASE("the local link follows the state lines of the sender on this computer")
{
    // The backslashes are doubled so that the fake sender expands the escapes itself. The line
    // "noise" is no state and is passed over. A carriage return is dropped even in the middle of a
    // word, so "STA\rTE: RUN" reads as a state line.
    linktest::FakeSender peer("hangup", "noise\\r\\nSTA\\rTE: RUN\\r\\nSTATE: INIT\\r\\n");
    auto client = makeClient(linktest::freeUdpPort(), peer.port());
    Recorder rec(*client);
    // Nothing connects until the first tick.
    CHECK_FALSE(client->isConnected());
    tick(*client);
    REQUIRE(waitUntil([&] { return client->localState() == QStringLiteral("INIT"); }));
    CHECK(client->isConnected());
    CHECK(client->canSend());
    CHECK(rec.changed >= 3); // connected, RUN, INIT

    // When the sender hangs up its state must go too, or a leftover INIT would keep canSend true
    // with nobody there.
    REQUIRE(waitUntil([&] { return !client->isConnected(); }));
    CHECK(client->localState().isEmpty());
    CHECK_FALSE(client->canSend());
}

TEST_CASE("a NUL ends the text of its read")
{
    // The second line is cut at the NUL and loses its line feed with the rest, so neither "IN" nor
    // "INIT" may become the state.
    linktest::FakeSender peer("silent", "STATE: RUN\\nSTATE: IN\\x00IT\\n");
    auto client = makeClient(linktest::freeUdpPort(), peer.port());
    tick(*client);
    REQUIRE(waitUntil([&] { return client->localState() == QStringLiteral("RUN"); }));
    // Waits out the full limit to give a wrong state time to appear.
    waitUntil([] { return false; }, 200);
    CHECK(client->localState() == QStringLiteral("RUN"));
}

TEST_CASE("a send ends as the receiver answers")
{
    struct Case
    {
        const char* mode;
        const char* error; // empty: accepted
    };
    // A peer that never answers and one that drops the connection are reported alike, as a
    // timeout.
    const Case cases[] = {
        {"ack", ""},
        {"nak", "GCode not accepted"},
        {"silent", "Timeout"},
        {"drop", "Timeout"},
    };
    // 13 bytes on disk, but the carriage return is not sent. The header below therefore has to
    // announce 12, the length of what really follows.
    const linktest::GcodeFile file("G0 X1\r\nG1 Y2\n");
    for (const Case& c : cases) {
        CAPTURE(c.mode);
        linktest::FakeSender peer(c.mode);
        auto client = clientWithReadyMachine(peer.port());
        // Keeps the cases without an answer short.
        client->setReplyTimeout(500);
        Recorder rec(*client);
        // The folder part is cut off, and the line feed and the colon become underscores. Both
        // would break the header, which puts a colon before the size and ends at a line feed. The
        // checks follow at once, because sendLoadFile returns only when the outcome is known.
        client->sendLoadFile(file.qpath(), QStringLiteral("/home/ann/My\nJob:1.nc"));
        CHECK(rec.offeredName == QStringLiteral("My_Job_1.nc"));
        CHECK(peer.received() == "GCODE: My_Job_1.nc:12\nG0 X1\nG1 Y2\n");
        REQUIRE(rec.statuses.size() == 1);
        // The status keeps the caller's name; only the wire sees the sanitised one.
        CHECK(rec.statuses[0].first == QStringLiteral("/home/ann/My\nJob:1.nc"));
        CHECK(rec.statuses[0].second == (*c.error == 0));
        CHECK(rec.errors == (*c.error == 0 ? QStringList() : QStringList{QString::fromUtf8(c.error)}));
    }
}

TEST_CASE("sends that fail before the transfer")
{
    SUBCASE("nobody listens: no status")
    {
        // The port has no listener. The file does not exist either, yet the connection error is
        // the one reported, so connecting comes before opening the file.
        auto client = clientWithReadyMachine(linktest::freeTcpPort());
        Recorder rec(*client);
        client->sendLoadFile(QStringLiteral("/nonexistent/x.nc"), QStringLiteral("x.nc"));
        CHECK(rec.errors == QStringList{QStringLiteral("Couldn't connect to Sendrel")});
        CHECK(rec.statuses.empty());
    }
    SUBCASE("the file cannot be opened")
    {
        linktest::FakeSender peer("ack");
        auto client = clientWithReadyMachine(peer.port());
        Recorder rec(*client);
        client->sendLoadFile(QStringLiteral("/nonexistent/x.nc"), QStringLiteral("x.nc"));
        CHECK(rec.errors == QStringList{QStringLiteral("Cannot open file")});
        // Once the connection stands, a failure also reports a status for the file, unlike the
        // case above.
        REQUIRE(rec.statuses.size() == 1);
        CHECK(rec.statuses[0] == std::make_pair(QStringLiteral("x.nc"), false));
    }
    SUBCASE("nothing ready: the user is not asked")
    {
        // No machine is announced and no tick opens the local link, so canSend is false and the
        // call ends before the chooser.
        auto client = makeClient(linktest::freeUdpPort(), linktest::freeTcpPort());
        Recorder rec(*client);
        client->sendLoadFile(QStringLiteral("/nonexistent/x.nc"), QString());
        CHECK(rec.chooserCalls == 0);
        CHECK(rec.errors.isEmpty());
        CHECK(rec.statuses.empty());
    }
    SUBCASE("the default chooser refuses")
    {
        linktest::FakeSender peer("ack");
        const quint16 udpPort = linktest::freeUdpPort();
        // No Recorder here, because its constructor would replace the default chooser that is
        // being tested. The signals are counted by hand instead.
        auto client = makeClient(udpPort, peer.port());
        int emitted = 0;
        QObject::connect(client.get(), &IPCClient::sendError, [&] { ++emitted; });
        QObject::connect(client.get(), &IPCClient::fileStatus, [&] { ++emitted; });
        announce(udpPort, {{"127.0.0.1", "name:A;state:INIT;Sendrel:1"}});
        REQUIRE(waitUntil([&] { return client->canSend(); }));
        client->sendLoadFile(QStringLiteral("/nonexistent/x.nc"), QStringLiteral("x.nc"));
        CHECK(emitted == 0);
        CHECK(peer.received().empty());
    }
    SUBCASE("ready only through the local link, with no machine to choose")
    {
        linktest::FakeSender peer("silent", "STATE: INIT\\n");
        auto client = makeClient(linktest::freeUdpPort(), peer.port());
        // The chooser answers 0 although the list is empty. That index has to be checked against
        // the list, and the call then ends without a signal.
        Recorder rec(*client, 0);
        tick(*client);
        REQUIRE(waitUntil([&] { return client->canSend(); }));
        client->sendLoadFile(QStringLiteral("/nonexistent/x.nc"), QStringLiteral("x.nc"));
        CHECK(rec.chooserCalls == 1);
        CHECK(rec.offered.isEmpty());
        CHECK(rec.errors.isEmpty());
        CHECK(rec.statuses.empty());
    }
}

TEST_CASE("unnamed files get numbered names across clients")
{
    const linktest::GcodeFile file("G0\n");
    linktest::FakeSender peer("ack");
    QStringList names;
    // Each round makes a new client, so consecutive numbers show that the counter is not kept per
    // client.
    for (int i = 0; i < 2; ++i) {
        auto client = clientWithReadyMachine(peer.port());
        Recorder rec(*client);
        client->sendLoadFile(file.qpath(), QString());
        REQUIRE(rec.statuses.size() == 1);
        names << rec.statuses[0].first;
        // The name is made up before the chooser is asked, so the user sees the name that will be
        // sent.
        CHECK(rec.offeredName == rec.statuses[0].first);
    }
    const QRegularExpression pattern(QStringLiteral("^Gcode_File_(\\d+)\\.nc$"));
    const auto first = pattern.match(names[0]);
    const auto second = pattern.match(names[1]);
    REQUIRE(first.hasMatch());
    REQUIRE(second.hasMatch());
    CHECK(second.captured(1).toInt() == first.captured(1).toInt() + 1);
    // One peer serves both clients and keeps the bytes of both transfers in order. "G0\n" is three
    // bytes.
    CHECK(peer.received() ==
          "GCODE: " + names[0].toStdString() + ":3\nG0\nGCODE: " + names[1].toStdString() + ":3\nG0\n");
}

TEST_CASE("temporary files are private, never follow a planted link, and only they are deleted")
{
    // Its folder also serves as the place where files would appear if a planted link were
    // followed.
    const linktest::GcodeFile own("G0\n");
    const tsupport::TempDir& dir = own.dir;
    QStringList handedOut;
    std::vector<std::string> links;
    {
        auto client = makeClient(linktest::freeUdpPort(), linktest::freeTcpPort());
        const QString first = client->getTempFilename();
        REQUIRE_FALSE(first.isEmpty());
        handedOut << first;
        struct stat st;
        // lstat looks at the name itself and not at what it points to, so a link could not pass
        // for a regular file.
        REQUIRE(::lstat(QFile::encodeName(first).constData(), &st) == 0);
        CHECK(S_ISREG(st.st_mode));
        CHECK((st.st_mode & 0777) == 0600);
        const QString folder = QFileInfo(first).path();
        REQUIRE(::lstat(QFile::encodeName(folder).constData(), &st) == 0);
        CHECK((st.st_mode & 0777) == 0700);

        // Links at the names that come next, pointing where a victim's file would be made.
        const int n = QFileInfo(first).completeBaseName().mid(10).toInt();
        for (int k = n + 1; k <= n + 4; ++k) {
            const std::string link =
                QFile::encodeName(folder).toStdString() + "/tmp_gcode_" + std::to_string(k) + ".nc";
            // symlink fails on a name that is already in use. Only links that were really made are
            // remembered, and at least one is needed for the test to mean anything.
            if (::symlink(dir.file("victim" + std::to_string(k)).c_str(), link.c_str()) == 0)
                links.push_back(link);
        }
        REQUIRE_FALSE(links.empty());
        const QString second = client->getTempFilename();
        REQUIRE_FALSE(second.isEmpty());
        handedOut << second;
        for (const std::string& link : links)
            CHECK(QFile::encodeName(second).toStdString() != link);
        // Opening a link with creation would have made its target, so the missing victim files
        // show that no link was followed.
        CHECK(QDir(QString::fromStdString(dir.path())).entryList({QStringLiteral("victim*")}).isEmpty());

        // No machine is ready, so nothing is transferred. Passing a path to a send must not make
        // the client treat that file as its own and delete it later.
        client->sendLoadFile(own.qpath(), QStringLiteral("mine.nc"));
        client->sendLoadFile(first, QStringLiteral("first.nc"));
    }
    // The client was destroyed at the end of the block and has to take both of its files with it.
    for (const QString& path : handedOut)
        CHECK_FALSE(QFileInfo::exists(path));
    CHECK(QFileInfo::exists(own.qpath()));
    for (const std::string& link : links) {
        struct stat st;
        // The links are still there, since the client removes only names it created. They are
        // unlinked here because the folder lies outside the test's own temporary one.
        CHECK(::lstat(link.c_str(), &st) == 0);
        ::unlink(link.c_str());
    }
}

TEST_CASE("temporary names run out, and a foreign folder is not used")
{
    tsupport::TempDir tmp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Set before the clients are made, so that they look for their folder below this one.
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path()));
    // The name contains the effective user id, so user 1000 gets quarvel-gcode-1000.
    const std::string shared = tmp.file("quarvel-gcode-" + std::to_string(::geteuid()));
    {
        // A link where the user's folder should be: our own folder with another name is used.
        REQUIRE(::mkdir(tmp.file("elsewhere").c_str(), 0700) == 0);
        REQUIRE(::symlink(tmp.file("elsewhere").c_str(), shared.c_str()) == 0);
        auto client = makeClient(linktest::freeUdpPort(), linktest::freeTcpPort());
        const QString name = client->getTempFilename();
        REQUIRE_FALSE(name.isEmpty());
        CHECK(QFileInfo(name).path() != QString::fromStdString(shared));
        CHECK(QDir(QString::fromStdString(tmp.file("elsewhere"))).isEmpty());
        ::unlink(shared.c_str());
    }
    {
        // Works only because the link was removed above; mkdir fails on a name that exists, even
        // if it is a link.
        REQUIRE(::mkdir(shared.c_str(), 0700) == 0);
        // range(9999) makes the numbers 0 to 9998, which leaves 9999 as the only free name. The
        // second request must then come back empty rather than hand out a used one.
        const auto filled =
            tsupport::RunPython("import sys\n"
                                "for n in range(9999): open(f'{sys.argv[1]}/tmp_gcode_{n}.nc', 'w').close()",
                                {shared});
        REQUIRE(filled.exitCode == 0);
        auto client = makeClient(linktest::freeUdpPort(), linktest::freeTcpPort());
        CHECK(client->getTempFilename() == QString::fromStdString(shared + "/tmp_gcode_9999.nc"));
        CHECK(client->getTempFilename().isEmpty());
    }
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed instead of being given an empty value.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

TEST_CASE("floods on the local link cost linear time and bounded memory, and long lines are dropped whole")
{
    const int cap = IPCClient::kMaxLineBytes;
    // "STATE: " takes seven bytes, so this line is exactly cap bytes long.
    const std::string atCap = "STATE: " + std::string(cap - 7, 'A');
    struct Case
    {
        const char* what;
        std::string flood; // fake_sender's FLOOD, sent after "STATE: RUN\n"
        std::vector<std::string> states;
    };
    // A flood is a list of count*text pieces joined by "|". Text that follows 100000 x without a
    // line feed still belongs to the same line, so "STATE: EVIL" has to vanish with it and reading
    // resumes after the next line feed. The last two cases sit on the border: 7 plus cap - 7 bytes
    // is accepted, while 7 plus cap - 6 is one too many.
    const Case cases[] = {
        {"line feeds", "204800*\\n|1*STATE: INIT\\n", {"RUN", "INIT"}},
        {"many more line feeds", "4194304*\\n|1*STATE: INIT\\n", {"RUN", "INIT"}},
        {"empty CRLF lines", "4194304*\\r\\n|1*STATE: INIT\\r\\n", {"RUN", "INIT"}},
        {"a 100 MB line", "104857600*x|1*\\nSTATE: INIT\\n", {"RUN", "INIT"}},
        {"a state smuggled after the cut", "100000*x|1*STATE: EVIL\\nSTATE: INIT\\n", {"RUN", "INIT"}},
        {"a state line at the cap",
         "1*STATE: |" + std::to_string(cap - 7) + "*A|1*\\nSTATE: INIT\\n",
         {"RUN", atCap.substr(7), "INIT"}},
        {"a state line one over",
         "1*STATE: |" + std::to_string(cap - 6) + "*A|1*\\nSTATE: INIT\\n",
         {"RUN", "INIT"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        linktest::FakeSender peer("flood", "STATE: RUN\\n", c.flood);
        auto client = makeClient(linktest::freeUdpPort(), peer.port());
        std::vector<std::string> states;
        // The signal for the connection itself comes with an empty state and is left out. Any
        // other signal adds an entry, so a state announced twice would break the comparison.
        QObject::connect(client.get(), &IPCClient::changed, [&] {
            if (!client->localState().isEmpty())
                states.push_back(client->localState().toStdString());
        });
        tsupport::HeapPeak heap;
        // clock() counts the processor time of this process, so waiting for the peer to send costs
        // nothing.
        const std::clock_t start = std::clock();
        tick(*client);
        REQUIRE(waitUntil(
            [&] {
                // Sampled each time the condition is tried, because a peak during the flood would
                // be gone by its end.
                heap.sample();
                return client->localState() == QStringLiteral("INIT");
            },
            60000));
        CHECK(double(std::clock() - start) / CLOCKS_PER_SEC < 1.0);
        // 64 MiB is 67108864 bytes, less than the 104857600 of the longest line, so a client that
        // kept that line whole would fail here.
        CHECK(heap.growth() < 64u << 20);
        CHECK(states == c.states);
    }
}
