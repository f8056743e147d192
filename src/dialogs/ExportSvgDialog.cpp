/*
 * Turns the checked choice into scope when the dialog is accepted; a rejected dialog leaves scope
 * as it was.
 */
#include "dialogs/ExportSvgDialog.h"

#include "document/CADDoc.h"

#include "ui_ExportSvgDialog.h"

ExportSvgDialog::ExportSvgDialog(QWidget* parent, CADDoc* doc) : QDialog(parent), ui(new Ui::ExportSvgDialog)
{
    ui->setupUi(this);
    ui->visibleItems->setChecked(true);
    // A null document counts as having no selection.
    ui->selectedItems->setEnabled(doc && doc->selectionCount() > 0);
}

ExportSvgDialog::~ExportSvgDialog()
{
    delete ui;
}

void ExportSvgDialog::on_buttonBox_accepted()
{
    if (ui->allItems->isChecked())
        scope = AllItems;
    else if (ui->selectedItems->isChecked())
        scope = SelectedItems;
    else
        scope = VisibleItems;
    accept();
}

void ExportSvgDialog::on_buttonBox_rejected()
{
    reject();
}
