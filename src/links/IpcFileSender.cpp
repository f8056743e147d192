#include "links/IpcFileSender.h"

#include "links/LinkText.h"

#include "base/serial/deflate.h"

#include <QFile>
#include <QTcpSocket>
#include <QTextStream>

namespace {

// A receiver that never ends its line must not grow our memory without bound.
constexpr int kReceiveBufferLimit = 64 * 1024;

} // namespace

IpcFileSender::IpcFileSender(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_replyTimer(this)
{
    m_replyTimer.setInterval(kReplyTimeoutMs);
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &IpcFileSender::onTimer);
    connect(m_socket, &QTcpSocket::connected, this, &IpcFileSender::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &IpcFileSender::disconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &IpcFileSender::bytesWritten);
    connect(m_socket, &QTcpSocket::readyRead, this, &IpcFileSender::readyRead);
}

bool IpcFileSender::connectTo(const QHostAddress& address, quint16 port)
{
    m_error.clear();
    m_socket->connectToHost(address, port, QIODevice::ReadWrite);
    m_socket->waitForConnected(kConnectTimeoutMs);
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QString IpcFileSender::headerName(const QString& name)
{
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = name.mid(slash + 1);
    for (QChar& c : base) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0) || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    }
    return base;
}

bool IpcFileSender::sendFile(const QString& path, const QString& name)
{
    m_bytesToWrite = 0;
    m_bytesWritten = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        finish(QStringLiteral("Cannot open file"));
        return false;
    }
    QTextStream stream(&file);
    const QByteArray body = stream.readAll().toUtf8();
    // The length counts the bytes that follow, so any text keeps the framing.
    QByteArray message = QStringLiteral("GCODE: %1:%2\n").arg(headerName(name)).arg(body.size()).toUtf8();
    message += body;
    writeMessage(message);
    return true;
}

bool IpcFileSender::sendCompressed(const QString& name, const std::string& text)
{
    std::string packed;
    vx::deflateString(text, packed);
    m_bytesToWrite = 0;
    m_bytesWritten = 0;
    QByteArray message = QStringLiteral("COMP: %1:%2\n").arg(headerName(name)).arg(packed.size()).toUtf8();
    message.append(packed.data(), static_cast<int>(packed.size()));
    writeMessage(message);
    return true;
}

void IpcFileSender::writeMessage(const QByteArray& message)
{
    m_socket->write(message);
    m_bytesToWrite = message.size();
    m_replyTimer.start();
}

void IpcFileSender::finish(const QString& error)
{
    m_replyTimer.stop();
    if (!error.isNull())
        m_error = error;
    emit complete();
}

void IpcFileSender::onTimer()
{
    finish(QStringLiteral("Timeout"));
}

void IpcFileSender::connected() {}

void IpcFileSender::disconnected()
{
    // A close after every byte went out still waits for the verdict (or the timer).
    if (m_bytesWritten != m_bytesToWrite)
        finish(QStringLiteral("Connection terminated"));
}

void IpcFileSender::bytesWritten(qint64 bytes)
{
    m_bytesWritten += bytes;
}

void IpcFileSender::readyRead()
{
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(1024);
        if (chunk.isEmpty())
            break; // a failed read would otherwise spin here
        m_receiveBuffer += linkTextUpToNul(chunk);
    }
    int lf;
    while ((lf = m_receiveBuffer.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = m_receiveBuffer.left(lf);
        m_receiveBuffer.remove(0, lf + 1);
        if (line.startsWith(QLatin1String("GCODE_ACK")))
            finish(QString());
        else if (line.startsWith(QLatin1String("GCODE_NAK")))
            finish(QStringLiteral("GCode not accepted"));
    }
    if (m_receiveBuffer.size() > kReceiveBufferLimit)
        m_receiveBuffer.clear();
}
