/*
 * Shows a web page in a dialog, at an address read from the settings and checked before anything
 * opens. The run looks up the window's WebSocket server, passes its port and execution id to the
 * page, then waits in execDialog. A forced end reaches that wait through a signal tied to the
 * dialog's reject.
 */
#include "commands/files/CmdCloud.h"

#include "canvas/CommandWindow.h"
#include "dialogs/web/WebPageOpener.h"
#include "links/WebSocketServer.h"
#include "shell/QuarvelApp.h"

#include <QDialog>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace {

CmdCloud theCmdCloud;

} // namespace

const char* const CmdCloud::kSettingKey = "accountPage";
const char* const CmdCloud::kDefaultAddress = "https://my.brennick.com/account";
const char* const CmdCloud::kNotSecureMessage = "The account page address is not a secure (https) address.";
const char* const CmdCloud::kNoBrowserMessage = "This build of the program cannot show web pages.";

CmdCloud::CmdCloud() : CadCommandEx(UndoBlocked) {}

void CmdCloud::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

bool CmdCloud::isSecureAddress(const QString& address)
{
    // Strict parsing leaves a malformed address invalid, where Qt's tolerant mode would try to
    // repair it first.
    return webpage::isAllowedAddress(QUrl(address, QUrl::StrictMode));
}

CommandResult CmdCloud::doRunCommand(CommandWindow* window, CADDoc*, CadCommandContext)
{
    QSettings* settings = QuarvelApp::instance()->settings();
    const QString address =
        settings->value(QLatin1String(kSettingKey), QString::fromLatin1(kDefaultAddress)).toString();
    if (!isSecureAddress(address))
        return CommandResult::error(kNotSecureMessage);
    // The page talks back through the window's WebSocket server, which lets in only a page that
    // gives its execution id.
    int port = 0;
    QString executionId;
    if (const auto* server =
            window->widget()->findChild<WebSocketServer*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A negative port is passed on as 0. With no server among the direct children, the page
        // still opens, with port 0 and an empty id.
        port = std::max(server->port(), 0);
        executionId = QString::fromStdString(server->executionId());
    }
    QDialog* dialog = webpage::create(window->widget(), address, port, executionId);
    if (!dialog)
        return CommandResult::error(kNoBrowserMessage);
    // Connected before the wait begins, because execDialog gives control back only once the dialog
    // is done.
    connect(this, &CmdCloud::forceEndSignal, dialog, &QDialog::reject);
    execDialog(dialog);
    dialog->deleteLater();
    return CommandResult::success();
}
