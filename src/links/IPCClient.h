#pragma once
// The program's side of the local link to the sender program: the instances that announce
// themselves by UDP, the state of the one on this computer over TCP, and the hand-over of a
// G-code file to the instance the user picks. Lives on the GUI thread.

#include "links/LinkLineReader.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class QTcpSocket;
class QUdpSocket;

struct RemoteMachine
{
    QString name;
    QString state;
    QHostAddress address; // the key of the entry
    qint32 number = 0;
    qint32 age = 0; // ticks since the last datagram
};

class IPCClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
public:
    static constexpr quint16 kDefaultDiscoveryPort = 6290;
    static constexpr quint16 kDefaultSenderPort = 6280;
    static constexpr int kTickMs = 1000;
    static constexpr int kMaxAge = 5;
    static constexpr int kMaxMachines = 32;
    // A state line is a few dozen bytes; a longer line is dropped whole, so a local peer that
    // never ends its line holds no more of our memory than this.
    static constexpr int kMaxLineBytes = 64 * 1024;

    // Asks the user for one of the machines and lets them edit the file name; the index of the
    // choice, or -1 when they cancel.
    using MachineChooser = std::function<int(const QStringList& machines, QString& fileName)>;

    explicit IPCClient(quint16 discoveryPort = kDefaultDiscoveryPort,
                       quint16 senderPort = kDefaultSenderPort);
    ~IPCClient() override;

    bool isConnected() const;
    bool canSend() const;
    const std::vector<RemoteMachine>& machines() const { return m_machines; }
    QString localState() const { return m_localState; }

    // The owner of the client sets the machine-selection dialog's chooser
    // (SelectRemoteMachineDialog::choose); the default refuses every send.
    void setChooser(MachineChooser chooser) { m_chooser = std::move(chooser); }
    void setTickInterval(int ms) { m_tickTimer.setInterval(ms); }
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

    // A new, empty file only this user can reach; deleted with the client. Empty when none could
    // be made.
    Q_INVOKABLE QString getTempFilename();

signals:
    void changed();
    void sendError(QString msg);
    void fileStatus(QString shortFilename, bool success);

public slots:
    void sendLoadFile(QString fn, QString shortFilename);

private slots:
    void onTimer();
    void connected();
    void disconnected();
    void readyRead();
    void onBroadcastData();

private:
    QString choiceText(const RemoteMachine& machine) const;
    QString privateTempFolder();

    QUdpSocket* m_discoverySocket = nullptr;
    QTcpSocket* m_localConnection = nullptr;
    QTimer m_tickTimer;
    QStringList m_tempFiles;
    LinkLineReader m_lines{kMaxLineBytes};
    QString m_localState;
    std::vector<RemoteMachine> m_machines;

    quint16 m_senderPort;
    int m_replyTimeoutMs;
    MachineChooser m_chooser;
    QString m_tempFolder;
    bool m_madeTempFolder = false; // a folder of our own, removed with the client when empty
};
