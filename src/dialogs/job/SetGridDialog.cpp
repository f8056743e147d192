/*
 * Edits a grid spacing and a visibility flag held in public members. loadValues copies them into
 * the form, and Ok copies them back once the spacing is accepted.
 */
#include "dialogs/job/SetGridDialog.h"

#include "document/CADDoc.h"
#include "document/JobLimits.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "ui_SetGridDialog.h"

SetGridDialog::SetGridDialog(QWidget* parent, CADDoc* doc)
    : QDialog(parent), metric(doc->displayMM()), ui(new Ui::SetGridDialog)
{
    ui->setupUi(this);
    installDimensionFilter(ui->spacing, doc->expressionContext(), doc->displayMM());
}

SetGridDialog::~SetGridDialog()
{
    delete ui;
}

// Uses the `metric` member, which starts with the document's units and must be final before this
// call, since Ok reads the field in the same units.
void SetGridDialog::loadValues()
{
    setDimensionText(ui->spacing, metric, -1, spacingMM);
    ui->showGrid->setChecked(gridEnabled);
    setUnitsLabel(ui->units, metric);
}

void SetGridDialog::on_ok_clicked()
{
    // Read aside: a refused value must not reach the members a later Cancel leaves as they were.
    double spacing = spacingMM;
    if (!readDimensionInRange(this, ui->spacing, spacing, metric, QStringLiteral("Spacing"),
                              joblimits::kGridSpacing))
        return;
    // Both members change together, and only after the spacing has passed.
    spacingMM = spacing;
    gridEnabled = ui->showGrid->isChecked();
    setResult(QDialog::Accepted);
    hide();
}

// Writes no members, so they keep what the caller put there or the last Ok stored.
void SetGridDialog::on_cancel_clicked()
{
    setResult(QDialog::Rejected);
    hide();
}
