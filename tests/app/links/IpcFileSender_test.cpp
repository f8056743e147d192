/*
 * Drives an IpcFileSender against real TCP peers on loopback. A transfer runs connectTo, then
 * sendFile or sendCompressed, which writes one header line and then the content; the peer's answer
 * line, a timeout or a lost connection then raises the complete signal, and error() holds the
 * verdict, empty for success. LoopbackReceiver plays the peer inside the test's own thread, so
 * bytes move only while events are processed, and linktest::FakeSender stands in where the peer
 * must close or flood. Transfer counts the complete signals, so a test can tell none, one and
 * several apart.
 */
#include "links/IpcFileSender.h"

#include "links_fixtures.h"
#include "liveheap.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <ctime>
#include <memory>

using linktest::waitUntil;

namespace {

// An in-process receiver: collects what arrives and answers with the given pieces, one write each,
// once `expected` bytes are in.
struct LoopbackReceiver
{
    QTcpServer server;
    // Null until the first connection has been taken by the event loop. answer() uses it
    // unchecked, so call that only after waitFor() has returned true.
    QTcpSocket* peer = nullptr;
    QByteArray received;

    LoopbackReceiver()
    {
        // Port 0 lets the system pick a free port, which the tests read back through serverPort().
        REQUIRE(server.listen(QHostAddress::LocalHost, 0));
        // The lambdas capture this, so the receiver must stay where it was built. The accepted
        // socket is a child of server and goes with it.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }

    // Passes on more bytes than asked as well, so a test that needs an exact message still has to
    // compare the content.
    bool waitFor(int bytes)
    {
        return waitUntil([&] { return received.size() >= bytes; });
    }

    void answer(const std::vector<QByteArray>& pieces)
    {
        for (const QByteArray& piece : pieces) {
            peer->write(piece);
            // flush() hands the piece to the system now instead of at the next turn of the event
            // loop. The sender lives in this same thread, so events must be processed here for it
            // to read the piece before the next one is written; the pause gives loopback time to
            // deliver it.
            peer->flush();
            // Each piece its own read on the other side.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(30);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
};

struct Transfer
{
    IpcFileSender sender;
    int completions = 0;
    Transfer()
    {
        QObject::connect(&sender, &IpcFileSender::complete, [this] { ++completions; });
    }
};

} // namespace

TEST_CASE("the header name is the sanitised base name")
{
    struct Case
    {
        const char* given;
        const char* sent;
    };
    // Everything up to the last slash or backslash goes first, then each colon, CR and LF becomes
    // its own underscore, which is why "\r\n" leaves two. These characters would otherwise break a
    // header that is split at colons and ended by a line feed. A path ending in a slash leaves an
    // empty name.
    const Case cases[] = {
        {"job.nc", "job.nc"},
        {"/home/ann/Designs/sign.qvd", "sign.qvd"},
        {"C:\\Users\\ann\\sign.nc", "sign.nc"},
        {"a:b.nc", "a_b.nc"},
        {"two\r\nlines.nc", "two__lines.nc"},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.given);
        CHECK(IpcFileSender::headerName(QString::fromUtf8(c.given)) == QString::fromUtf8(c.sent));
    }
    // The explicit length 3 keeps the NUL in the string; without it the conversion would stop
    // after "x".
    CHECK(IpcFileSender::headerName(QString::fromUtf8("x\0y", 3)) == QStringLiteral("x_y"));
}

TEST_CASE("a file goes out as one header line and its text, counted in bytes")
{
    struct Case
    {
        std::string content;
        const char* name;
        std::string expected;
    };
    // The size counts the bytes sent, not those in the file or its characters. The CRLF file has
    // 13 bytes but goes out as 12, since its CR is dropped; the accented text has 7 characters but
    // counts 8, since é takes two bytes.
    const Case cases[] = {
        {"", "empty.nc", "GCODE: empty.nc:0\n"},
        {"G0 X1\r\nG1 Y2\n", "crlf.nc", "GCODE: crlf.nc:12\nG0 X1\nG1 Y2\n"},
        {"(Caf\xc3\xa9)\n", "utf8.nc", "GCODE: utf8.nc:8\n(Caf\xc3\xa9)\n"},
        {"G0\n", "/tmp/a:b\n.nc", "GCODE: a_b_.nc:3\nG0\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const linktest::GcodeFile file(c.content);
        LoopbackReceiver receiver;
        Transfer t;
        REQUIRE(t.sender.connectTo(QHostAddress::LocalHost, receiver.server.serverPort()));
        CHECK(t.sender.sendFile(file.qpath(), QString::fromUtf8(c.name)));
        REQUIRE(receiver.waitFor(static_cast<int>(c.expected.size())));
        // Gives a surplus byte the chance to arrive before the exact comparison. The result is
        // ignored because running out of time is the good outcome.
        waitUntil([&] { return receiver.received.size() > static_cast<int>(c.expected.size()); }, 100);
        CHECK(receiver.received.toStdString() == c.expected);
        // The receiver has not answered, and the default reply timeout is far from over, so the
        // transfer must still be open.
        CHECK(t.completions == 0);
    }
}

TEST_CASE("the receiver's answer decides the verdict")
{
    struct Case
    {
        std::vector<QByteArray> pieces;
        const char* error;
    };
    // A verdict counts only at the very start of a line ended by a line feed, in exact case; what
    // follows it on the line is ignored. Other lines are skipped and the wait goes on, so "busy"
    // followed by an acknowledgement succeeds, while a line with no verdict ends in "Timeout".
    // Pieces are joined until the line feed, as "GCO", "DE_N", "AK\n" show.
    const Case cases[] = {
        {{"GCODE_ACK\n"}, ""},
        {{"GCODE_NAK\n"}, "GCode not accepted"},
        {{"GCODE_ACK\r\n"}, ""},
        {{"GCODE_ACK, thanks\n"}, ""},
        {{"GCO", "DE_N", "AK\n"}, "GCode not accepted"},
        {{"busy\n", "GCODE_ACK\n"}, ""},
        {{"gcode_ack\n"}, "Timeout"},
        {{" GCODE_ACK\n"}, "Timeout"},
        {{"OK GCODE_ACK\n"}, "Timeout"},
        {{"GCODE_ACK"}, "Timeout"}, // never ended by a line feed
        {{QByteArray("x\0GCODE_ACK\n", 12)}, "Timeout"},
        {{}, "Timeout"},
    };
    const linktest::GcodeFile file("G0 X0\n");
    for (const Case& c : cases) {
        CAPTURE(c.pieces.empty() ? QByteArray() : c.pieces.front());
        LoopbackReceiver receiver;
        Transfer t;
        // The rows that expect "Timeout" have to sit this out in full, so it is kept short.
        t.sender.setReplyTimeout(400);
        REQUIRE(t.sender.connectTo(QHostAddress::LocalHost, receiver.server.serverPort()));
        REQUIRE(t.sender.sendFile(file.qpath(), QStringLiteral("a.nc")));
        REQUIRE(receiver.waitFor(18));
        receiver.answer(c.pieces);
        REQUIRE(waitUntil([&] { return t.completions > 0; }));
        CHECK(t.sender.error() == QString::fromUtf8(c.error));
    }
}

TEST_CASE("a file that cannot be opened completes inside the call")
{
    // No connection is made here: the failure to open the file is reported first. complete fires
    // before sendFile returns false, so a handler must be ready to run inside the call.
    Transfer t;
    CHECK(t.sender.replyTimeout() == 10000);
    CHECK_FALSE(t.sender.sendFile(QStringLiteral("/nonexistent/quarvel/in.nc"), QStringLiteral("a.nc")));
    CHECK(t.completions == 1);
    CHECK(t.sender.error() == QStringLiteral("Cannot open file"));
}

TEST_CASE("connecting to a port nobody listens on fails")
{
    IpcFileSender sender;
    CHECK_FALSE(sender.connectTo(QHostAddress::LocalHost, linktest::freeTcpPort()));
}

TEST_CASE("the compressed form inflates with zlib to the text")
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "G1 X" + std::to_string(i % 97) + " Y" + std::to_string(i % 13) + " F1200\n";
    LoopbackReceiver receiver;
    Transfer t;
    REQUIRE(t.sender.connectTo(QHostAddress::LocalHost, receiver.server.serverPort()));
    CHECK(t.sender.sendCompressed(QStringLiteral("/x/big:job.nc"), text));
    // The payload size is the last colon-separated field of the header. With the line feed at
    // index 20 and a size of 500, the message is whole at 521 bytes. The test lf > 0 also covers
    // indexOf's -1 while no line feed has come.
    REQUIRE(waitUntil([&] {
        const int lf = receiver.received.indexOf('\n');
        return lf > 0 &&
               receiver.received.size() >= lf + 1 + receiver.received.left(lf).split(':').last().toInt();
    }));
    const QByteArray message = receiver.received;
    const int lf = message.indexOf('\n');
    const QByteArray header = message.left(lf);
    CHECK(header.startsWith("COMP: big_job.nc:"));
    // Only the first line feed ends the header; compressed bytes may contain more of them.
    const QByteArray payload = message.mid(lf + 1);
    CHECK(header.split(':').last().toInt() == payload.size());
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("payload.z"), payload.toStdString());
    // An independent decoder proves the payload is a bare zlib stream. The four length bytes that
    // qCompress puts in front would make zlib.decompress fail.
    const auto inflated =
        tsupport::RunPython("import sys, zlib\n"
                            "sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], 'rb').read()))",
                            {dir.file("payload.z")});
    REQUIRE(inflated.exitCode == 0);
    CHECK(inflated.out == text);
    CHECK(t.completions == 0);
}

TEST_CASE("a connection reset before the message is out ends the transfer")
{
    // Larger than every buffer between the two ends, so the reset finds bytes still unwritten.
    const linktest::GcodeFile file(std::string(8 << 20, 'G'));
    linktest::FakeSender peer("close");
    Transfer t;
    REQUIRE(t.sender.connectTo(QHostAddress::LocalHost, peer.port()));
    // Returns true although most of the 8388608 bytes are still queued; the loss shows only later,
    // through complete.
    REQUIRE(t.sender.sendFile(file.qpath(), QStringLiteral("big.nc")));
    REQUIRE(waitUntil([&] { return t.completions > 0; }));
    CHECK(t.sender.error() == QStringLiteral("Connection terminated"));
}

TEST_CASE("a close after the whole message still waits for the verdict")
{
    const linktest::GcodeFile file("G0 X0\n");
    linktest::FakeSender peer("drop");
    Transfer t;
    t.sender.setReplyTimeout(600);
    REQUIRE(t.sender.connectTo(QHostAddress::LocalHost, peer.port()));
    REQUIRE(t.sender.sendFile(file.qpath(), QStringLiteral("a.nc")));
    REQUIRE(waitUntil([&] { return t.completions > 0; }));
    // Once the message is out, a close is no error of its own. The reply timer runs on and ends
    // the transfer, so the text is "Timeout" and not "Connection terminated".
    CHECK(t.sender.error() == QStringLiteral("Timeout"));
    CHECK(peer.received() == "GCODE: a.nc:6\nG0 X0\n");
}

TEST_CASE("a flooding receiver costs linear time and bounded memory, and long lines are dropped whole")
{
    const int cap = IpcFileSender::kMaxLineBytes;
    struct Case
    {
        const char* what;
        std::string flood; // the receiver's answer
        const char* error;
    };
    // A flood is a list of count*text parts joined by "|", with the line feeds left escaped for
    // the peer to expand. "GCODE_ACK" has 9 bytes, so cap - 9 dots make a line of exactly cap
    // bytes, which is read, and cap - 8 dots make one byte more, which is dropped whole so that
    // the refusal after it decides.
    const Case cases[] = {
        {"line feeds", "204800*\\n|1*GCODE_ACK\\n", ""},
        {"many more line feeds", "4194304*\\n|1*GCODE_ACK\\n", ""},
        {"a 100 MB line", "104857600*x|1*\\nGCODE_NAK\\n", "GCode not accepted"},
        {"a verdict smuggled after the cut", "100000*x|1*GCODE_ACK\\nGCODE_NAK\\n", "GCode not accepted"},
        {"a verdict line at the cap", "1*GCODE_ACK|" + std::to_string(cap - 9) + "*.|1*\\n", ""},
        {"a verdict line one over", "1*GCODE_ACK|" + std::to_string(cap - 8) + "*.|1*\\nGCODE_NAK\\n",
         "GCode not accepted"},
    };
    const linktest::GcodeFile file("G0 X0\n");
    for (const Case& c : cases) {
        CAPTURE(c.what);
        linktest::FakeSender peer("flood-answer", "", c.flood);
        Transfer t;
        // Long enough that a slow flood ends in its verdict and not in "Timeout".
        t.sender.setReplyTimeout(60000);
        REQUIRE(t.sender.connectTo(QHostAddress::LocalHost, peer.port()));
        tsupport::HeapPeak heap;
        const std::clock_t start = std::clock();
        REQUIRE(t.sender.sendFile(file.qpath(), QStringLiteral("a.nc")));
        REQUIRE(waitUntil(
            [&] {
                // The peak is known only from these samples, so they are taken at every poll.
                heap.sample();
                return t.completions > 0;
            },
            60000));
        // On POSIX, std::clock counts processor time, so sleeping while the peer writes is not
        // charged.
        CHECK(double(std::clock() - start) / CLOCKS_PER_SEC < 1.0);
        // The limit is 67108864 bytes, less than the 104857600-byte line, so a sender that kept
        // that line would fail.
        CHECK(heap.growth() < 64u << 20);
        CHECK(t.sender.error() == QString::fromUtf8(c.error));
    }
}
