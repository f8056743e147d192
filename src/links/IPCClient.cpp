#include "links/IPCClient.h"

#include "links/IpcFileSender.h"
#include "links/SenderDiscovery.h"

#include "base/logging.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads of the local link are this large at most, so a flood is taken in steady pieces; the
// socket holds no more than this before the peer has to wait for us.
constexpr qint64 kReadPieceBytes = 64 * 1024;
// The log shows this much of each read: a peer's flood must not become a flood of the log.
constexpr int kLoggedReadBytes = 1024;
constexpr int kTempNameCount = 10000;

const QString kReadyState = QStringLiteral("INIT");

// Counts generated file names across every client of the process.
std::atomic<int> g_generatedNameCount{0};

QString generatedFileName()
{
    return QStringLiteral("Gcode_File_%1.nc").arg(++g_generatedNameCount);
}

// A folder we made, or one that is ours alone and not reached through a link.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

IPCClient::IPCClient(quint16 discoveryPort, quint16 senderPort)
    : m_senderPort(senderPort), m_replyTimeoutMs(IpcFileSender::kReplyTimeoutMs),
      m_chooser([](const QStringList&, QString&) { return -1; })
{
    m_tickTimer.setInterval(kTickMs);
    m_tickTimer.setSingleShot(false);
    connect(&m_tickTimer, &QTimer::timeout, this, &IPCClient::onTimer);
    m_tickTimer.start();

    m_localConnection = new QTcpSocket(this);
    m_localConnection->setReadBufferSize(kReadPieceBytes);
    connect(m_localConnection, &QTcpSocket::connected, this, &IPCClient::connected);
    connect(m_localConnection, &QTcpSocket::disconnected, this, &IPCClient::disconnected);
    connect(m_localConnection, &QTcpSocket::readyRead, this, &IPCClient::readyRead);

    // Every window of the program is a process of its own and listens on the same port.
    m_discoverySocket = new QUdpSocket(this);
    m_discoverySocket->bind(QHostAddress::AnyIPv4, discoveryPort,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    connect(m_discoverySocket, &QUdpSocket::readyRead, this, &IPCClient::onBroadcastData);
}

IPCClient::~IPCClient()
{
    m_tempFiles.removeDuplicates();
    for (const QString& path : m_tempFiles)
        QFile::remove(path);
    if (m_madeTempFolder)
        ::rmdir(QFile::encodeName(m_tempFolder).constData());
}

bool IPCClient::isConnected() const
{
    return m_localConnection->state() == QAbstractSocket::ConnectedState;
}

bool IPCClient::canSend() const
{
    if (m_localState == kReadyState)
        return true;
    for (const RemoteMachine& machine : m_machines) {
        if (machine.state == kReadyState)
            return true;
    }
    return false;
}

QString IPCClient::privateTempFolder()
{
    if (!m_tempFolder.isEmpty() && isPrivateFolder(QFile::encodeName(m_tempFolder)))
        return m_tempFolder;
    m_tempFolder.clear();
    m_madeTempFolder = false;

    const QString shared = QDir::tempPath() + QStringLiteral("/quarvel-gcode-%1").arg(::geteuid());
    const QByteArray sharedPath = QFile::encodeName(shared);
    if (::mkdir(sharedPath.constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateFolder(sharedPath)) {
            m_tempFolder = shared;
            return m_tempFolder;
        }
    }
    // Someone else holds the usual name: a folder of our own with a name nobody can guess.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/quarvel-gcode-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) {
        vx::LogError("IPCClient: cannot make a private folder for G-code files");
        return QString();
    }
    m_tempFolder = QFile::decodeName(pattern);
    m_madeTempFolder = true;
    return m_tempFolder;
}

QString IPCClient::getTempFilename()
{
    const QString folder = privateTempFolder();
    if (folder.isEmpty())
        return QString();
    for (int n = 0; n < kTempNameCount; ++n) {
        const QString path = folder + QStringLiteral("/tmp_gcode_%1.nc").arg(n);
        // Exclusive and without following links: whatever already sits at a name is skipped.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_tempFiles.append(path);
            return path;
        }
        if (errno != EEXIST) {
            vx::LogError("IPCClient: cannot create " + path.toStdString());
            return QString();
        }
    }
    return QString();
}

void IPCClient::onTimer()
{
    const bool couldSend = canSend();
    if (m_localConnection->state() == QAbstractSocket::UnconnectedState)
        m_localConnection->connectToHost(QStringLiteral("127.0.0.1"), m_senderPort, QIODevice::ReadWrite,
                                         QAbstractSocket::AnyIPProtocol);
    for (RemoteMachine& machine : m_machines)
        ++machine.age;
    m_machines.erase(std::remove_if(m_machines.begin(), m_machines.end(),
                                    [](const RemoteMachine& m) { return m.age > kMaxAge; }),
                     m_machines.end());
    if (canSend() != couldSend)
        emit changed();
}

void IPCClient::connected()
{
    vx::LogDebug("IPC Connected");
    m_lines.clear();
    m_localState.clear();
    emit changed();
}

void IPCClient::disconnected()
{
    vx::LogDebug("IPC Disconnected");
    m_localState.clear();
    emit changed();
}

void IPCClient::readyRead()
{
    // Lines are cut from the bytes as they come: taking each line off the front of one growing
    // text moved all the rest every time, and a flood of empty lines cost time quadratic in its
    // length.
    char piece[kReadPieceBytes];
    qint64 n;
    while ((n = m_localConnection->read(piece, sizeof piece)) > 0) {
        // The text of a read ends at its first NUL.
        const auto* nul = static_cast<const char*>(std::memchr(piece, '\0', size_t(n)));
        const int size = nul ? int(nul - piece) : int(n);
        QString logged = QString::fromUtf8(piece, std::min(size, kLoggedReadBytes));
        if (size > kLoggedReadBytes)
            logged += QStringLiteral("... (%1 bytes)").arg(size);
        vx::LogDebug("IPC Read Ready: " + logged.toStdString());
        const int kept = int(std::remove(piece, piece + size, '\r') - piece);
        m_lines.feed(piece, kept, [this](const char* line, int length) {
            if (length < 7 || std::memcmp(line, "STATE: ", 7) != 0)
                return;
            m_localState = QString::fromUtf8(line + 7, length - 7);
            vx::LogDebug("IPC State Change: " + m_localState.toStdString());
            emit changed();
        });
    }
}

void IPCClient::onBroadcastData()
{
    const QList<QNetworkAddressEntry> entries = localAddressEntries();
    // A machine found or changed by its datagram alone must reach the pane's send button too.
    const bool couldSend = canSend();
    while (m_discoverySocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_discoverySocket->receiveDatagram();
        const QHostAddress from = datagram.senderAddress();
        // Only our own computer and its subnets may list machines: anything listed can receive files.
        if (!isLocalSenderAddress(from, entries))
            continue;
        const SenderAnnouncement announced = parseSenderAnnouncement(datagram.data());
        if (!announced.hasSenderKey)
            continue;
        auto known = std::find_if(m_machines.begin(), m_machines.end(),
                                  [&](const RemoteMachine& m) { return m.address == from; });
        if (known != m_machines.end()) {
            known->age = 0;
            known->state = announced.state;
        } else if (static_cast<int>(m_machines.size()) < kMaxMachines) {
            m_machines.push_back({announced.name, announced.state, from, announced.number, 0});
        }
    }
    if (canSend() != couldSend)
        emit changed();
}

QString IPCClient::choiceText(const RemoteMachine& machine) const
{
    if (QNetworkInterface::allAddresses().contains(machine.address))
        return QStringLiteral("This Computer");
    return QStringLiteral("%1 - %2").arg(machine.name, machine.address.toString());
}

void IPCClient::sendLoadFile(QString fn, QString shortFilename)
{
    if (!canSend())
        return;
    // A name with nothing left to send (a folder path, say) gets a generated one.
    if (IpcFileSender::headerName(shortFilename).isEmpty())
        shortFilename = generatedFileName();

    const std::vector<RemoteMachine> machines = m_machines;
    QStringList choices;
    for (const RemoteMachine& machine : machines)
        choices << choiceText(machine);

    // The chooser and the transfer run event loops in which the client may be destroyed.
    QPointer<IPCClient> self(this);
    QString sendName = IpcFileSender::headerName(shortFilename);
    const MachineChooser chooser = m_chooser; // outlives a client destroyed while it runs
    const int index = chooser ? chooser(choices, sendName) : -1;
    if (!self || index < 0 || index >= choices.size())
        return;
    if (IpcFileSender::headerName(sendName).isEmpty())
        sendName = shortFilename;

    auto* loop = new QEventLoop(this);
    auto* sender = new IpcFileSender(loop);
    sender->setReplyTimeout(m_replyTimeoutMs);
    if (!sender->connectTo(machines[index].address, m_senderPort)) {
        emit sendError(QStringLiteral("Couldn't connect to Sendrel"));
    } else {
        bool completed = false;
        connect(sender, &IpcFileSender::complete, loop, &QEventLoop::quit);
        connect(sender, &IpcFileSender::complete, loop, [&completed] { completed = true; });
        sender->sendFile(fn, sendName);
        if (!completed)
            loop->exec();
        if (!self)
            return;
        // The flag lives on this stack; a late second `complete` must not reach it.
        sender->disconnect(loop);
        const QString error = sender->error();
        if (!error.isEmpty()) {
            emit sendError(error);
            emit fileStatus(shortFilename, false);
        } else {
            emit fileStatus(shortFilename, true);
        }
    }
    sender->deleteLater();
    loop->deleteLater();
}
