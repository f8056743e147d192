/*
 * Thin wrapper around a generated form: the setters write into the widgets and the getters read
 * them directly, so there is no second copy of the values to keep in step.
 */
#include "dialogs/toolpaths/DuplicateToolpathDialog.h"

#include "ui_DuplicateToolpathDialog.h"

DuplicateToolpathDialog::DuplicateToolpathDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::DuplicateToolpathDialog)
{
    ui->setupUi(this);
}

DuplicateToolpathDialog::~DuplicateToolpathDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog.
    delete ui;
}

void DuplicateToolpathDialog::setValues(const QString& name, bool useSelected)
{
    ui->name->setText(name);
    ui->useSelected->setChecked(useSelected);
}

void DuplicateToolpathDialog::setUseSelectedEnabled(bool enabled)
{
    ui->useSelected->setEnabled(enabled);
    ui->useSelectedLabel->setEnabled(enabled);
}

QString DuplicateToolpathDialog::name() const
{
    return ui->name->text();
}

bool DuplicateToolpathDialog::useSelected() const
{
    return ui->useSelected->isChecked();
}
