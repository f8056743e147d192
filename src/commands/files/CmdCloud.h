#pragma once
// "Cloud": the user's account page on the maker's web site, from the setting "accountPage" when
// it holds a secure address, able to talk to the main window's WebSocket server.

#include "commands/base/CadCommandEx.h"

#include <QString>

class CmdCloud : public CadCommandEx
{
    Q_OBJECT

public:
    static const char* const kSettingKey;
    static const char* const kDefaultAddress;
    static const char* const kNotSecureMessage;
    // When no web page dialog is linked in (test programs without the browser).
    static const char* const kNoBrowserMessage;

    CmdCloud();

    std::vector<std::string> commandNames() const override { return {"Cloud"}; }
    void forceEnd() override;

    // True for an absolute https address with a host (http only on 127.0.0.1).
    static bool isSecureAddress(const QString& address);

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
