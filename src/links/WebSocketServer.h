#pragma once
// The loopback WebSocket server through which the pages shown inside the program talk to it.
// A page connects to ws://127.0.0.1:<port>/?viewId=<view>&eid=<execution id>; only a page that
// knows the execution id is kept, so other local processes and pages in the user's browser can
// neither read what is sent nor inject messages.

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QWebSocket;
class QWebSocketServer;

class WebSocketServer : public QObject
{
    Q_OBJECT

public:
    // The pages send commands and small JSON documents. A larger message closes its connection
    // with "message too big" (1009) before it is gathered: a page could otherwise make us hold any
    // size, several times over as bytes, text and parsed JSON (64 MB took 1.2 GB).
    static constexpr quint64 kMaxMessageBytes = 4 * 1024 * 1024;

    // Listens on 127.0.0.1; port 0 lets the system choose. A failure leaves port() at -1.
    explicit WebSocketServer(QObject* parent = nullptr, quint16 port = 0);
    ~WebSocketServer() override;

    // The port in use, or -1 when not listening.
    int port() const;

    // The id a page must give as "eid"; a random 128-bit text until replaced. An empty id is
    // refused, because it would let in every page that gives an empty "eid".
    void setExecutionId(std::string id);
    std::string executionId() const;

    void broadcastText(const QString& text);
    // True when the text went out on at least one connection.
    bool sendText(uint id, const QString& text);
    bool sendTextToView(uint viewId, const QString& text);

    // Stops listening and drops every connection; emits closed().
    void close();

signals:
    // A text that is not a JSON object (a parse error, an array, a scalar), as received.
    void textMessage(uint id, QString text);
    // A text holding a JSON object; the value is that object.
    void jsonMessage(uint id, QJsonValue value);
    void closed();

private slots:
    void onNewConnection();
    void socketDisconnected();
    void onClosed();

private:
    struct Connection
    {
        uint id;
        QWebSocket* socket;
    };

    void processTextMessage(uint id, const QString& text);
    void processBinaryMessage(uint id);
    bool acceptsExecutionId(const QString& given) const;
    bool sendTo(const QVector<QWebSocket*>& sockets, const QString& text);
    // The sockets that choose gives for the items, read under the lock.
    template <typename Items, typename Choose>
    QVector<QWebSocket*> pick(const Items& items, Choose choose) const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        QVector<QWebSocket*> sockets;
        for (const auto& item : items)
            if (QWebSocket* socket = choose(item))
                sockets.push_back(socket);
        return sockets;
    }

    QWebSocketServer* m_server;
    QVector<Connection> m_connections;                          // in order of arrival
    std::vector<std::pair<std::uint32_t, QWebSocket*>> m_views; // in order of arrival
    mutable std::mutex m_lock; // guards the connections, the views and the execution id
    std::string m_executionId;
    uint m_lastId = 0;
};
