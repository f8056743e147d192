#pragma once
// "OpenSamples": the sample browser, a dialog of file tiles. Its tiles are placeholders with no
// file behind them, and nothing is opened from it yet.

#include "commands/base/CadCommandEx.h"

#include <QPointer>
#include <QWidget>

class CmdLoadFiles : public CadCommandEx
{
    Q_OBJECT

public:
    static constexpr int kSampleCount = 5;

    CmdLoadFiles();

    std::vector<std::string> commandNames() const override { return {"OpenSamples"}; }
    void forceEnd() override;

public slots:
    void onDialogDoneButton() { endRun(); }
    void onDialogDestroyed() { m_pane = nullptr; }

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void endRun();

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<QWidget> m_pane; // never docked by this command
};
