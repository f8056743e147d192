// The machine chooser as the sender link's chooser: the machine picked and the name edited in the
// dialog are what goes over the wire; a closed dialog sends nothing.

#include "dialogs/gcode/SelectRemoteMachineDialog.h"

#include "../forms/formwidgets.h"
#include "../links/links_fixtures.h"
#include "dialogsfixture.h"

#include "links/IPCClient.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

using namespace dialogtests;
using formtests::child;

namespace {

// A receiver on loopback that keeps what it is sent and accepts each message once it is whole.
struct Receiver
{
    // Port 0 lets the system choose a free port, which the test reads back with serverPort(). The
    // handlers capture this, so a Receiver has to stay where it was built.
    Receiver()
    {
        REQUIRE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            ++connections;
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                received += socket->readAll();
                // TCP may deliver a message in pieces, so the bytes are gathered and the whole
                // buffer is looked at again on each arrival. The last colon-separated field of the
                // first line is the body length: "GCODE: Fräsen 2.nc:6" asks for 6 bytes after the
                // line break.
                const int end = received.indexOf('\n');
                if (end < 0)
                    return;
                const int length = received.left(end).split(':').last().toInt();
                if (received.size() - end - 1 >= length)
                    socket->write("GCODE_ACK\n");
            });
        });
    }
    QTcpServer server;
    QByteArray received;
    int connections = 0;
};

} // namespace

TEST_CASE(
    "sender link with the machine chooser: the picked machine gets the edited name; closing sends nothing")
{
    const linktest::GcodeFile file("G0 X1\n");
    Receiver receiver;
    const quint16 udpPort = linktest::freeUdpPort();
    IPCClient client(udpPort, receiver.server.serverPort());
    client.setTickInterval(3600 * 1000);
    client.setReplyTimeout(20000);
    client.setChooser(&SelectRemoteMachineDialog::choose);
    linktest::announce(udpPort, {{"127.0.0.1", "name:Bench Mill;state:INIT;Sendrel:3"}});
    // The announcement travels over UDP, so the test waits until the client lists the machine
    // before it sends anything.
    REQUIRE(linktest::waitUntil([&] { return client.machines().size() == 1; }));

    std::vector<std::pair<QString, bool>> statuses;
    QObject::connect(&client, &IPCClient::fileStatus,
                     [&](const QString& name, bool ok) { statuses.emplace_back(name, ok); });

    QStringList offered;
    {
        // The answer is set up before sendLoadFile, because the chooser runs as a modal dialog
        // inside that call and something has to close it.
        ModalAnswers closed([&](QDialog* d) {
            offered << child<QLineEdit>(d, "filename")->text();
            d->close();
            return d->result();
        });
        client.sendLoadFile(file.qpath(), "job.nc");
    }
    // Each dialog adds one entry, so this also shows that the chooser opened exactly once.
    CHECK(offered == QStringList{"job.nc"});
    CHECK(receiver.connections == 0);
    CHECK(statuses.empty());

    {
        ModalAnswers send([&](QDialog* d) {
            // The announced name is Bench Mill, yet the box stands on This Computer, and sending
            // to it reaches the receiver on 127.0.0.1.
            CHECK(child<QComboBox>(d, "machineComboBox")->currentText() == "This Computer");
            auto* name = child<QLineEdit>(d, "filename");
            name->setText(QString::fromUtf8("Fräsen 2.nc"));
            child<QPushButton>(d, "sendFile")->click();
            return d->result();
        });
        client.sendLoadFile(file.qpath(), "job.nc");
    }
    // The 6 counts the bytes of the file's content, "G0 X1" and its line break, and has nothing to
    // do with the length of the name.
    CHECK(receiver.received == QString::fromUtf8("GCODE: Fräsen 2.nc:6\nG0 X1\n").toUtf8());
    REQUIRE(statuses.size() == 1);
    // The status carries the name given to sendLoadFile, not the one edited in the dialog. It has
    // already arrived when the call returns, so there is no wait here.
    CHECK(statuses[0] == std::make_pair(QString("job.nc"), true));
}
