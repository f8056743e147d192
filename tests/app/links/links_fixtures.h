#pragma once
// Loopback helpers of the link tests: waiting with the event loop running, a scripted stand-in
// for the sender program, and announcements sent from chosen loopback addresses.

#include "conditionwait.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

#include <doctest/doctest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace linktest {

// Runs the event loop until cond holds or timeoutMs pass; the final value of cond.
inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs = tsupport::kConditionWaitMs)
{
    return tsupport::WaitUntil(cond, timeoutMs);
}

// A G-code file in a folder of its own, both removed with the object.
struct GcodeFile
{
    tsupport::TempDir dir;
    std::string path;
    explicit GcodeFile(const std::string& content) : path(dir.file("job.nc"))
    {
        tsupport::WriteBytes(path, content);
    }
    QString qpath() const { return QString::fromStdString(path); }
};

// A port nothing listens on (taken and given back at once).
inline quint16 freeTcpPort()
{
    QTcpServer server;
    REQUIRE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
}

inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    REQUIRE(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    return socket.localPort();
}

// The Python stand-in for the sender program (data/fake_sender.py), stopped with the object.
class FakeSender
{
public:
    FakeSender(const std::string& mode, const std::string& state = {}, const std::string& flood = {})
    {
        m_out = m_dir.file("received.bin");
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(QUARVEL_TEST_DATA_DIR "/fake_sender.py"),
                         QString::fromStdString(mode), QString::fromStdString(m_out),
                         QString::fromStdString(state), QString::fromStdString(flood)});
        REQUIRE(m_process.waitForStarted(10000));
        REQUIRE(waitUntil([&] { return m_process.canReadLine(); }));
        m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
        REQUIRE(m_port != 0);
    }
    ~FakeSender()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    // Everything the stand-in has received so far, messages one after the other.
    std::string received() const
    {
        return QFile::exists(QString::fromStdString(m_out)) ? tsupport::ReadBytes(m_out) : std::string();
    }

private:
    tsupport::TempDir m_dir;
    std::string m_out;
    QProcess m_process;
    quint16 m_port = 0;
};

// Sends each payload as one datagram from its loopback source address to 127.0.0.1:port.
inline void announce(quint16 port, const std::vector<std::pair<std::string, std::string>>& fromAndPayload)
{
    std::string lines;
    for (const auto& [from, payload] : fromAndPayload)
        lines += from + "\t" + payload + "\n";
    const auto result = tsupport::RunPython(R"(
import socket, sys
port = int(sys.argv[1])
for line in sys.stdin.read().splitlines():
    src, payload = line.split('\t', 1)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((src, 0))
    s.sendto(payload.encode('utf-8').decode('unicode_escape').encode('latin1'), ('127.0.0.1', port))
    s.close()
)",
                                            {std::to_string(port)}, lines);
    REQUIRE_MESSAGE(result.exitCode == 0, result.err);
}

} // namespace linktest
