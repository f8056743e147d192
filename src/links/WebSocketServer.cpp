#include "links/WebSocketServer.h"

#include "base/db/pagecipher.h"
#include "base/db/random.h"
#include "base/logging.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace {

// 128 bits as 32 hexadecimal digits, so that the id travels in a URL unchanged.
std::string RandomExecutionId()
{
    static const char kDigits[] = "0123456789abcdef";
    std::string id(32, '0');
    for (char& c : id)
        c = kDigits[db::RandomUniform(16)];
    return id;
}

// Closes a connection we no longer serve and frees it once the close went out; a peer that
// never lets go is cut after two seconds.
void DropSocket(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    socket->close(code, reason);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

} // namespace

WebSocketServer::WebSocketServer(QObject* parent, quint16 port)
    : QObject(parent),
      m_server(new QWebSocketServer(QStringLiteral("WS Server"), QWebSocketServer::NonSecureMode, this)),
      m_executionId(RandomExecutionId())
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return;
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection);
    connect(m_server, &QWebSocketServer::closed, this, &WebSocketServer::onClosed);
    vx::LogDebug("Socket Server Port Number: " + std::to_string(m_server->serverPort()));
}

WebSocketServer::~WebSocketServer()
{
    // The accepted sockets are not the server's children: they are ours to free. Nothing may call
    // back into us meanwhile, and the server goes before QObject's teardown, when our members are
    // already gone.
    disconnect(m_server, nullptr, this, nullptr);
    for (const Connection& c : m_connections) {
        disconnect(c.socket, nullptr, this, nullptr);
        delete c.socket;
    }
    delete m_server;
}

int WebSocketServer::port() const
{
    return m_server->isListening() ? int(m_server->serverPort()) : -1;
}

void WebSocketServer::setExecutionId(std::string id)
{
    if (id.empty()) {
        vx::LogError("WebSocketServer: an empty execution id is refused");
        return;
    }
    const std::lock_guard<std::mutex> lock(m_lock);
    m_executionId = std::move(id);
}

std::string WebSocketServer::executionId() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_executionId;
}

bool WebSocketServer::acceptsExecutionId(const QString& given) const
{
    const QByteArray utf8 = given.toUtf8();
    // Only the length may show in the time taken, never how much of the id was right.
    return std::size_t(utf8.size()) == m_executionId.size() &&
           db::page_key::Equal(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
                               reinterpret_cast<const std::uint8_t*>(m_executionId.data()),
                               m_executionId.size());
}

void WebSocketServer::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        // Also while a refused page is being closed: it may still be sending.
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        const QUrlQuery query(socket->requestUrl());
        std::unique_lock<std::mutex> lock(m_lock);
        const char* refusal = nullptr;
        if (!query.hasQueryItem(QStringLiteral("eid")))
            refusal = "No execution id";
        else if (!acceptsExecutionId(query.queryItemValue(QStringLiteral("eid"), QUrl::FullyDecoded)))
            refusal = "Bad execution id";
        if (refusal) {
            lock.unlock();
            vx::LogInfo(refusal);
            DropSocket(socket, QWebSocketProtocol::CloseCodePolicyViolated, QString::fromLatin1(refusal));
            continue;
        }
        const uint id = ++m_lastId;
        if (query.hasQueryItem(QStringLiteral("viewId"))) {
            // Text that is no number registers under view 0.
            const uint viewId = query.queryItemValue(QStringLiteral("viewId"), QUrl::FullyDecoded).toUInt();
            m_views.emplace_back(viewId, socket);
        }
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString& text) { processTextMessage(id, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray&) { processBinaryMessage(id); });
        connect(socket, &QWebSocket::disconnected, this, &WebSocketServer::socketDisconnected);
        m_connections.push_back({id, socket});
    }
}

void WebSocketServer::processTextMessage(uint id, const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject())
        emit jsonMessage(id, QJsonValue(doc.object()));
    else
        emit textMessage(id, text);
}

void WebSocketServer::processBinaryMessage(uint)
{
    // The pages speak text only.
}

void WebSocketServer::socketDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                           [socket](const Connection& c) { return c.socket == socket; }),
                            m_connections.end());
        m_views.erase(std::remove_if(m_views.begin(), m_views.end(),
                                     [socket](const auto& view) { return view.second == socket; }),
                      m_views.end());
    }
    socket->deleteLater();
}

void WebSocketServer::onClosed()
{
    QVector<Connection> dropped;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        dropped.swap(m_connections);
        // The sockets are about to be freed; no view may point at them afterwards.
        m_views.clear();
    }
    for (const Connection& c : dropped) {
        disconnect(c.socket, nullptr, this, nullptr);
        DropSocket(c.socket, QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Server closed"));
    }
    emit closed();
}

void WebSocketServer::close()
{
    m_server->close();
}

bool WebSocketServer::sendTo(const QVector<QWebSocket*>& sockets, const QString& text)
{
    // Sent after the lock is released: a write that fails can report the disconnection at once,
    // and socketDisconnected takes the same lock on this thread.
    bool sent = false;
    for (QWebSocket* socket : sockets) {
        if (!socket->isValid())
            continue;
        socket->sendTextMessage(text);
        sent = true;
    }
    return sent;
}

void WebSocketServer::broadcastText(const QString& text)
{
    sendTo(pick(m_connections, [](const Connection& c) { return c.socket; }), text);
}

bool WebSocketServer::sendText(uint id, const QString& text)
{
    return sendTo(pick(m_connections, [id](const Connection& c) { return c.id == id ? c.socket : nullptr; }),
                  text);
}

bool WebSocketServer::sendTextToView(uint viewId, const QString& text)
{
    return sendTo(
        pick(m_views, [viewId](const auto& view) { return view.first == viewId ? view.second : nullptr; }),
        text);
}
