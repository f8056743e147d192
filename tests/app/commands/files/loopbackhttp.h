#pragma once
// A canned HTTP server on 127.0.0.1 for the download tests, served by the test's own event loop:
// replies by path, redirects, bodies without a length, replies held back until the test sends
// them, and TLS with a fresh self-signed certificate for "localhost" when asked.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFile>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

namespace webtests {

struct CannedReply
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Without Content-Length: the end of the connection ends the body.
    bool noLength = false;
    // Not answered until release() is called for the path.
    bool hold = false;
};

// A certificate and key for "localhost" and 127.0.0.1, trusted by the program's connections while
// this lives.
struct TestCertificate
{
    TestCertificate() : saved(QSslConfiguration::defaultConfiguration())
    {
        const tsupport::ProcessResult made = tsupport::RunProgram(
            "/usr/bin/openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
             "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
             dir.file("key.pem"), "-out", dir.file("cert.pem")});
        REQUIRE_MESSAGE(made.exitCode == 0, made.err);
        const QList<QSslCertificate> certs =
            QSslCertificate::fromPath(QString::fromStdString(dir.file("cert.pem")));
        REQUIRE(certs.size() == 1);
        certificate = certs.first();
        QFile keyFile(QString::fromStdString(dir.file("key.pem")));
        REQUIRE(keyFile.open(QIODevice::ReadOnly));
        key = QSslKey(keyFile.readAll(), QSsl::Ec);
        REQUIRE_FALSE(key.isNull());
        QSslConfiguration trusting = saved;
        trusting.setCaCertificates(trusting.caCertificates() << certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TestCertificate() { QSslConfiguration::setDefaultConfiguration(saved); }
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    tsupport::TempDir dir;
    QSslConfiguration saved;
    QSslCertificate certificate;
    QSslKey key;
};

class LoopbackHttp : public QTcpServer
{
public:
    // TLS with the certificate when one is given.
    explicit LoopbackHttp(const TestCertificate* tls = nullptr) : m_tls(tls)
    {
        REQUIRE(listen(QHostAddress::LocalHost, 0));
    }

    void route(const QString& path, const CannedReply& reply) { m_routes[path] = reply; }
    // The address of the path; "localhost" for TLS, whose certificate names it.
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("%1://%2:%3%4")
                        .arg(m_tls ? "https" : "http", m_tls ? "localhost" : "127.0.0.1")
                        .arg(serverPort())
                        .arg(path));
    }
    // Sends the held reply of the path now, on every connection that waits for it.
    void release(const QString& path)
    {
        for (auto& [socket, wanted] : m_held) {
            if (socket && wanted == path && socket->state() == QAbstractSocket::ConnectedState)
                answer(socket, m_routes.value(path));
            if (wanted == path)
                socket.clear();
        }
    }
    // Paths asked for, in order of arrival.
    QStringList requests;
    // Told of each request as it arrives, before a reply that is not held is sent.
    std::function<void(const QString& path)> onRequest;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_tls) {
            auto* secure = new QSslSocket(this);
            REQUIRE(secure->setSocketDescriptor(descriptor));
            secure->setLocalCertificate(m_tls->certificate);
            secure->setPrivateKey(m_tls->key);
            secure->startServerEncryption();
            socket = secure;
        } else {
            socket = new QTcpSocket(this);
            REQUIRE(socket->setSocketDescriptor(descriptor));
        }
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, handled] {
            buffer->append(socket->readAll());
            if (*handled || !buffer->contains("\r\n\r\n"))
                return;
            *handled = true; // one request per connection
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = first.size() >= 2 ? QString::fromLatin1(first.at(1)) : QString();
            requests << path;
            const CannedReply reply = m_routes.contains(path)
                                          ? m_routes.value(path)
                                          : CannedReply{404, "no such page", {}, false, false};
            // Held before the test hears of it, so that it may release the reply at once.
            if (reply.hold)
                m_held.push_back({QPointer<QTcpSocket>(socket), path});
            if (onRequest)
                onRequest(path);
            if (!reply.hold)
                answer(socket, reply);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    static void answer(QTcpSocket* socket, const CannedReply& reply)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\nConnection: close\r\n";
        if (!reply.noLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& header : reply.headers)
            head += header.first + ": " + header.second + "\r\n";
        socket->write(head + "\r\n");
        socket->write(reply.body);
        socket->disconnectFromHost();
    }

    const TestCertificate* m_tls;
    QMap<QString, CannedReply> m_routes;
    std::vector<std::pair<QPointer<QTcpSocket>, QString>> m_held;
};

} // namespace webtests
