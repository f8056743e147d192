// The account page run by the program's "Cloud" in the main window, on a page of Python's web
// server at 127.0.0.1 under Xvfb: the page finds the execution id in its fragment, joins the
// window's WebSocket server as its view, and shows what the program sends to that view.

#include "dialogs/web/WebBrowserDialog.h"

#include "../commands/testcommands.h"
#include "dialogsfixture.h"
#include "webfixture.h"

#include "app/QuarvelWindow.h"
#include "app/WindowBoxes.h"
#include "commands/files/CmdCloud.h"
#include "dialogs/web/CustomWebEnginePage.h"
#include "links/WebSocketServer.h"
#include "shell/QuarvelApp.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <string>

using namespace dialogtests;
using webtests::kWaitMs;
using webtests::runScript;
using webtests::waitForScript;

namespace {

const char* const kChildFlag = "QUARVEL_WEB_WINDOW_XVFB_CHILD";

const char* const kPage = R"(<!doctype html>
<meta charset="utf-8">
<title>waiting</title>
<p id="got"></p>
<script>
const query = new URLSearchParams(location.search);
const fragment = new URLSearchParams(location.hash.slice(1));
const view = query.get('viewId');
const socket = new WebSocket('ws://127.0.0.1:' + query.get('ws') + '/?viewId=' + view +
                             '&eid=' + encodeURIComponent(fragment.get('eid')));
socket.onopen = () => { socket.send(JSON.stringify({view: Number(view)})); document.title = 'open'; };
socket.onmessage = event => { document.getElementById('got').textContent = event.data; };
</script>
)";

// The local TCP addresses our process and its children (the browser's helpers, the web server)
// listen on, each as "address:port", read from /proc as the kernel keeps them; or the reason they
// could not be read, as "error: ...".
QStringList ourListeners()
{
    const tsupport::ProcessResult r =
        tsupport::RunPython(R"(
import ipaddress, os, sys
ours = {int(sys.argv[1])}
parents = {}
for entry in os.listdir('/proc'):
    if entry.isdigit():
        try:
            with open('/proc/%s/stat' % entry) as f:
                parents[int(entry)] = int(f.read().rsplit(')', 1)[1].split()[1])
        except OSError:
            pass
grew = True
while grew:
    more = {pid for pid, parent in parents.items() if parent in ours} - ours
    ours |= more
    grew = bool(more)
sockets = set()
for pid in ours:
    try:
        for fd in os.listdir('/proc/%d/fd' % pid):
            target = os.readlink('/proc/%d/fd/%s' % (pid, fd))
            if target.startswith('socket:['):
                sockets.add(target[8:-1])
    except OSError:
        pass
def address(text, v6):
    host, port = text.split(':')
    raw = bytes.fromhex(host)
    # Each 32-bit word of the address is in the machine's byte order.
    raw = b''.join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
    ip = ipaddress.IPv6Address(raw) if v6 else ipaddress.IPv4Address(raw)
    if v6 and ip.ipv4_mapped:
        ip = ip.ipv4_mapped
    return ('[%s]' % ip if ip.version == 6 else str(ip)) + ':%d' % int(port, 16)
for table, v6 in (('/proc/net/tcp', False), ('/proc/net/tcp6', True)):
    try:
        lines = open(table).read().splitlines()[1:]
    except OSError:
        continue
    for line in lines:
        fields = line.split()
        if fields[3] == '0A' and fields[9] in sockets:
            print(address(fields[1], v6))
)",
                            {std::to_string(QCoreApplication::applicationPid())});
    if (r.exitCode != 0)
        return {QString::fromStdString("error: " + r.out + r.err)};
    return QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_CASE("account page under Xvfb: the page joins the window's WebSocket server and hears its view")
{
    if (!qEnvironmentVariableIsSet(kChildFlag))
        return;
    tsupport::TempDir site;
    tsupport::WriteBytes(site.file("account.html"), kPage);
    webtests::LocalWebServer web(site.path());

    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    // A failure shows here, not in a box that nobody under Xvfb would answer.
    QStringList errors;
    WindowBoxes boxes;
    boxes.error = [&](QWidget*, const QString& title, const QString& text) { errors << title + ": " + text; };
    QuarvelWindow window(QString(), boxes);
    WebSocketServer* server = window.webSocketServer();
    REQUIRE(server);
    REQUIRE(server->port() > 0);
    QuarvelApp::instance()->settings()->setValue(CmdCloud::kSettingKey, web.url("/account.html"));
    QSignalSpy fromPage(server, &WebSocketServer::jsonMessage);

    int views = 0;
    QString shown;
    QStringList listeners;
    ModalAnswers answers([&](QDialog* d) {
        auto* dialog = qobject_cast<WebBrowserDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        ++views;
        CHECK(dialog->parentWidget() == &window);
        // The first web page of the program is view 1.
        CHECK(dialog->viewId() == 1);
        QSignalSpy loaded(dialog->page(), &QWebEnginePage::loadFinished);
        dialog->show();
        if (!loaded.wait(kWaitMs) || !waitForScript(dialog->page(), "document.title === 'open'"))
            return int(QDialog::Rejected);
        listeners = ourListeners();
        CHECK(QTest::qWaitFor([&] { return server->sendTextToView(1, "to view one"); }, kWaitMs));
        CHECK(waitForScript(dialog->page(), "document.getElementById('got').textContent !== ''"));
        shown = runScript(dialog->page(), "document.getElementById('got').textContent").toString();
        dialog->accept();
        return dialog->result();
    });

    window.show();
    const CommandResult r = window.runCommand("Cloud");
    INFO(errors.join('\n').toStdString());
    CHECK(r.status == CommandResult::Ok);
    CHECK(errors.isEmpty());
    CHECK(views == 1);
    CHECK(shown == "to view one");
    REQUIRE(fromPage.size() == 1);
    CHECK(fromPage[0][1].value<QJsonValue>().toObject() == QJsonObject{{"view", 1}});

    // Ours are the window's WebSocket server, the web server the test started, and nothing that
    // listens beyond this machine.
    INFO(listeners.join(' ').toStdString());
    CHECK(listeners.contains(QStringLiteral("127.0.0.1:%1").arg(server->port())));
    CHECK(listeners.contains(QStringLiteral("127.0.0.1:%1").arg(web.port())));
    for (const QString& address : listeners)
        CHECK(address.startsWith("127.0.0.1:"));
}

TEST_CASE("account page: its case under Xvfb")
{
    if (qEnvironmentVariableIsSet(kChildFlag))
        return;
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(kChildFlag, "account page under Xvfb*");
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(6000).toStdString());
    REQUIRE(child.finished);
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
