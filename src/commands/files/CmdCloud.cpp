#include "commands/files/CmdCloud.h"

#include "canvas/CommandWindow.h"
#include "dialogs/WebBrowserDialog.h"
#include "shell/QuarvelApp.h"

#include <QSettings>
#include <QUrl>

namespace {

CmdCloud instance;

} // namespace

const char* const CmdCloud::kSettingKey = "accountPage";
const char* const CmdCloud::kDefaultAddress = "https://my.brennick.com/account";
const char* const CmdCloud::kNotSecureMessage = "The account page address is not a secure (https) address.";

CmdCloud::CmdCloud() : CadCommandEx(UndoBlocked) {}

void CmdCloud::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

bool CmdCloud::isSecureAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

CommandResult CmdCloud::doRunCommand(CommandWindow* window, CADDoc*, CadCommandContext)
{
    QSettings* settings = QuarvelApp::instance()->settings();
    const QString address =
        settings->value(QLatin1String(kSettingKey), QString::fromLatin1(kDefaultAddress)).toString();
    if (!isSecureAddress(address))
        return CommandResult::error(kNotSecureMessage);
    auto* dialog = new WebBrowserDialog(window->widget(), address, 0);
    connect(this, &CmdCloud::forceEndSignal, dialog, &QDialog::reject);
    execDialog(dialog);
    dialog->deleteLater();
    return CommandResult::success();
}
