#pragma once
// "Save Location": where the toolpaths go when saved from the toolpath pane. The accepted choice
// is offered again by the next dialog of the same run; a restart begins with "this file".

#include <QDialog>

namespace Ui {
class SaveGcodeDialog;
}

class SaveGcodeDialog : public QDialog
{
    Q_OBJECT

public:
    enum Choice
    {
        ThisFile = 0,
        NewFile = 1,
        GcodeFile = 2
    };

    explicit SaveGcodeDialog(QWidget* parent);
    ~SaveGcodeDialog() override;
    SaveGcodeDialog(const SaveGcodeDialog&) = delete;
    SaveGcodeDialog& operator=(const SaveGcodeDialog&) = delete;

    // Read after an accepted run.
    int choice() const { return m_choice; }
    // The choice the next dialog starts with; back to ThisFile (tests).
    static int rememberedChoice();
    static void resetRememberedChoice();

    Ui::SaveGcodeDialog* ui;

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    int m_choice = ThisFile;
};
