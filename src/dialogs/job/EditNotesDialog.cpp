/*
 * Shows notes in a plain text editor and returns either the original string or the edited text,
 * depending on the document's modified flag.
 */
#include "dialogs/job/EditNotesDialog.h"

#include "ui_EditNotesDialog.h"

#include <QTextDocument>

EditNotesDialog::EditNotesDialog(QWidget* parent) : QDialog(parent), ui(new Ui::EditNotesDialog)
{
    ui->setupUi(this);
}

EditNotesDialog::~EditNotesDialog()
{
    delete ui;
}

void EditNotesDialog::setValues(const QString& notes, bool showOnLoad)
{
    m_given = notes;
    ui->textEdit->setPlainText(notes);
    // From here on the flag marks user edits only, which notes() relies on. Without it, line ends
    // such as "\r\n" would come back as "\n" from an untouched note.
    ui->textEdit->document()->setModified(false);
    ui->checkBox->setChecked(showOnLoad);
}

QString EditNotesDialog::notes() const
{
    if (!ui->textEdit->document()->isModified())
        return m_given;
    return ui->textEdit->toPlainText();
}

bool EditNotesDialog::showOnLoad() const
{
    return ui->checkBox->isChecked();
}

void EditNotesDialog::on_buttonBox_accepted()
{
    accept();
}

void EditNotesDialog::on_buttonBox_rejected()
{
    reject();
}
