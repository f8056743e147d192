#pragma once
// What the web page dialog's tests share: Python's own web server on loopback, serving a folder of
// pages the test writes and logging each request; scripts run in a page and waited for; the
// request log read back through urllib.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <string>

namespace webtests {

// Loads, scripts and page starts go through other processes on a loaded machine: a bound for a
// hang, not a measure.
constexpr int kWaitMs = 120000;

// python3 -m http.server on 127.0.0.1 and a port the system picks, serving FOLDER; stopped with
// the object.
class LocalWebServer
{
public:
    explicit LocalWebServer(const std::string& folder)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_log += QString::fromUtf8(m_process.readAllStandardError()); });
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                         QString::fromStdString(folder), "0"});
        REQUIRE(m_process.waitForStarted(kWaitMs));
        // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
        const QRegularExpression serving(QStringLiteral("Serving HTTP on 127\\.0\\.0\\.1 port (\\d+)"));
        QString out;
        REQUIRE(QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(m_process.readAllStandardOutput());
                const QRegularExpressionMatch m = serving.match(out);
                m_port = m.hasMatch() ? m.captured(1).toInt() : 0;
                return m_port > 0 || m_process.state() == QProcess::NotRunning;
            },
            kWaitMs));
        REQUIRE(m_port > 0);
    }
    ~LocalWebServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(kWaitMs))
            m_process.kill();
    }
    LocalWebServer(const LocalWebServer&) = delete;
    LocalWebServer& operator=(const LocalWebServer&) = delete;

    int port() const { return m_port; }
    QString url(const QString& pathAndQuery) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
    }
    // The server's request lines so far.
    const QString& log() const { return m_log; }
    // Each GET of the log but the browser's icon request, as [path, raw query, parse_qs(query)].
    QJsonArray requests() const
    {
        const tsupport::ProcessResult r = tsupport::RunPython(R"(
import json, re, sys, urllib.parse
out = []
for line in sys.stdin:
    m = re.search(r'"GET (\S+) HTTP/[0-9.]+"', line)
    if not m:
        continue
    parts = urllib.parse.urlsplit(m.group(1))
    if parts.path == '/favicon.ico':
        continue
    out.append([parts.path, parts.query, urllib.parse.parse_qs(parts.query)])
print(json.dumps(out))
)",
                                                              {}, m_log.toStdString());
        REQUIRE(r.exitCode == 0);
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    }

private:
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

// The value of SCRIPT run in the page's main world once it has finished.
inline QVariant runScript(QWebEnginePage* page, const QString& script)
{
    struct Result
    {
        bool done = false;
        QVariant value;
    };
    auto result = std::make_shared<Result>();
    page->runJavaScript(script, [result](const QVariant& value) {
        result->value = value;
        result->done = true;
    });
    REQUIRE_MESSAGE(QTest::qWaitFor([&] { return result->done; }, kWaitMs), script.toStdString());
    return result->value;
}

// Waits until SCRIPT gives true in the page.
inline bool waitForScript(QWebEnginePage* page, const QString& script)
{
    return QTest::qWaitFor([&] { return runScript(page, script).toBool(); }, kWaitMs);
}

} // namespace webtests
