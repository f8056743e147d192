#pragma once
// "Select Sendrel Machine": one of the sender programs found on the network and the name under
// which the G-code file is sent. It has no Ok or Cancel: "Send File" accepts, closing cancels.

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class SelectRemoteMachineDialog;
}

class SelectRemoteMachineDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxFileNameLength = 128;

    SelectRemoteMachineDialog(QWidget* parent, const QStringList& machines, const QString& fileName);
    ~SelectRemoteMachineDialog() override;
    SelectRemoteMachineDialog(const SelectRemoteMachineDialog&) = delete;
    SelectRemoteMachineDialog& operator=(const SelectRemoteMachineDialog&) = delete;

    // The chooser of the sender link: runs a parentless dialog; on "Send File" replaces fileName by
    // the edited name and returns the machine's index (-1 for an empty list), otherwise returns -1
    // and leaves fileName alone.
    static int choose(const QStringList& machines, QString& fileName);

    // A name the sender can take as it stands: not empty, no path or parent parts, no control
    // characters, at most kMaxFileNameLength characters.
    static bool isSendableName(const QString& name);

    QString fileName() const { return m_fileName; }
    int chosenIndex() const { return m_index; }

    Ui::SelectRemoteMachineDialog* ui;

private slots:
    void on_sendFile_clicked();
    void on_filename_textChanged(const QString& text);

private:
    QString m_fileName;
    int m_index = -1;
};
