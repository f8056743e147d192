#include "links/IpcFileSender.h"

#include "base/serial/deflate.h"

#include <QFile>
#include <QTcpSocket>
#include <QTextStream>

#include <cstring>

namespace {

// The socket holds this much of an answer at most before the receiver has to wait for us.
constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

IpcFileSender::IpcFileSender(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_replyTimer(this)
{
    m_socket->setReadBufferSize(kReadBufferBytes);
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
    // Lines are cut from the bytes as they come: taking each line off the front of one growing
    // text moved all the rest every time, quadratic in a flood of empty lines.
    char chunk[1024];
    while (m_socket->bytesAvailable() > 0) {
        const qint64 n = m_socket->read(chunk, sizeof chunk);
        if (n <= 0)
            break; // a failed read would otherwise spin here
        // The text of a read ends at its first NUL.
        const auto* nul = static_cast<const char*>(std::memchr(chunk, '\0', size_t(n)));
        m_lines.feed(chunk, nul ? int(nul - chunk) : int(n), [this](const char* line, int size) {
            const auto startsWith = [&](const char* word) {
                return size >= 9 && std::memcmp(line, word, 9) == 0;
            };
            if (startsWith("GCODE_ACK"))
                finish(QString());
            else if (startsWith("GCODE_NAK"))
                finish(QStringLiteral("GCode not accepted"));
        });
    }
}
