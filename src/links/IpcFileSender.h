#pragma once
// One G-code transfer to a sender program over TCP: a header line, the text, then a verdict line
// from the receiver. Made for a single transfer; the owner waits for `complete` and reads error().

#include "links/LinkLineReader.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class QTcpSocket;

class IpcFileSender : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 6280;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kReplyTimeoutMs = 10000;
    // The verdict is one short line; a longer one is dropped whole, so a receiver that never ends
    // its line holds no more of our memory than this.
    static constexpr int kMaxLineBytes = 64 * 1024;

    explicit IpcFileSender(QObject* parent = nullptr);

    // Blocks for at most kConnectTimeoutMs; true when the connection is up.
    bool connectTo(const QHostAddress& address, quint16 port = kDefaultPort);
    // False when the file cannot be opened; `complete` has then already been emitted.
    bool sendFile(const QString& path, const QString& name);
    // The bytes of text as a zlib stream under the name. Always true.
    bool sendCompressed(const QString& name, const std::string& text);

    QString error() const { return m_error; }

    // The reply window runs from the hand-over of the message; tests shorten it.
    void setReplyTimeout(int ms) { m_replyTimer.setInterval(ms); }
    int replyTimeout() const { return m_replyTimer.interval(); }

    // The name as it may appear in the header: the last path component, with line breaks, NUL and
    // the header's own separator replaced, so a caller's full path neither leaks nor breaks the line.
    static QString headerName(const QString& name);

signals:
    void complete();

private slots:
    void onTimer();
    void connected();
    void disconnected();
    void bytesWritten(qint64 bytes);
    void readyRead();

private:
    void writeMessage(const QByteArray& message);
    void finish(const QString& error);

    QString m_error;
    QTcpSocket* m_socket = nullptr;
    LinkLineReader m_lines{kMaxLineBytes};
    QTimer m_replyTimer;
    qint64 m_bytesToWrite = 0;
    qint64 m_bytesWritten = 0;
};
