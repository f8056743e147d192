#pragma once
// "Test": a developer's dialog that exercises the immediate-mode dialog builder. Reached by name
// only; it changes nothing in the document.

#include "commands/base/CadCommandEx.h"

#include <QString>

#include <memory>

class ImUi;
class QDialog;

class CmdTest : public CadCommandEx
{
    Q_OBJECT

public:
    CmdTest();

    std::vector<std::string> commandNames() const override { return {"Test"}; }
    void forceEnd() override;

    // The dialog's values, as the build function keeps them for one run.
    struct State
    {
        bool checked = true;
        int counter = 0;
        QString input = QStringLiteral("test");
        QString output = QStringLiteral("output");
    };
    // Fills DIALOG with the test contents over STATE. The builder must go before the dialog.
    static std::unique_ptr<ImUi> build(QDialog* dialog, State* state);

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
