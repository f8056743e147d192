/*
 * Asks for a machine and a file name, and keeps the send button in step with whether the name is
 * acceptable. One name check serves the initial state, each edit and the click, and the chosen
 * name and index are stored only on a successful click.
 */
#include "dialogs/gcode/SelectRemoteMachineDialog.h"

#include "widgets/DialogRunner.h"

#include "ui_SelectRemoteMachineDialog.h"

SelectRemoteMachineDialog::SelectRemoteMachineDialog(QWidget* parent, const QStringList& machines,
                                                     const QString& fileName)
    : QDialog(parent), ui(new Ui::SelectRemoteMachineDialog)
{
    ui->setupUi(this);
    ui->filename->setText(fileName);
    ui->machineComboBox->addItems(machines);
    ui->machineComboBox->setCurrentIndex(machines.isEmpty() ? -1 : 0);
    // Set directly, since an empty initial name changes no text and so would not trigger the
    // textChanged slot.
    ui->sendFile->setEnabled(isSendableName(fileName));
}

SelectRemoteMachineDialog::~SelectRemoteMachineDialog()
{
    delete ui;
}

bool SelectRemoteMachineDialog::isSendableName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxFileNameLength)
        return false;
    // Two dots are refused anywhere, so "part..1.nc" fails although it has no separator.
    if (name.contains('/') || name.contains('\\') || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

void SelectRemoteMachineDialog::on_filename_textChanged(const QString& text)
{
    ui->sendFile->setEnabled(isSendableName(text));
}

void SelectRemoteMachineDialog::on_sendFile_clicked()
{
    if (!isSendableName(ui->filename->text()))
        return;
    // The result is set before hiding, because hide alone would leave it at Rejected and choose
    // would treat that as a cancel.
    setResult(QDialog::Accepted);
    m_fileName = ui->filename->text();
    m_index = ui->machineComboBox->currentIndex();
    hide();
}

int SelectRemoteMachineDialog::choose(const QStringList& machines, QString& fileName)
{
    SelectRemoteMachineDialog dialog(nullptr, machines, fileName);
    dialog.setModal(true);
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted)
        return -1;
    fileName = dialog.fileName();
    return dialog.chosenIndex();
}
