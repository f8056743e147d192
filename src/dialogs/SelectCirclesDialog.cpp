/*
 * Asks for a range of diameters and keeps it as two numbers apart from the text in the fields.
 * setValues fills the fields, OK stores what they hold once both pass their checks, and values
 * hands out the stored pair. Both buttons hide the dialog without deleting it.
 */
#include "dialogs/SelectCirclesDialog.h"

#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "ui_SelectCirclesDialog.h"

SelectCirclesDialog::SelectCirclesDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SelectCirclesDialog)
{
    ui->setupUi(this);
}

SelectCirclesDialog::~SelectCirclesDialog()
{
    delete ui;
}

void SelectCirclesDialog::setValues(CADDoc* doc, bool metric, double minDiameter, double maxDiameter)
{
    m_metric = metric;
    m_min = minDiameter;
    m_max = maxDiameter;
    setDimensionText(ui->minDiameter, metric, -1, m_min);
    setDimensionText(ui->maxDiameter, metric, -1, m_max);
    setUnitsLabel(ui->units1, metric);
    setUnitsLabel(ui->units2, metric);
    // Repeated calls must not install the filters twice. A call without a document leaves the flag
    // unset, so a later one can still install them.
    if (!m_filtersInstalled && doc) {
        installDimensionFilter(ui->maxDiameter, doc->expressionContext(), metric);
        installDimensionFilter(ui->minDiameter, doc->expressionContext(), metric);
        m_filtersInstalled = true;
    }
}

void SelectCirclesDialog::values(double& minDiameter, double& maxDiameter) const
{
    minDiameter = m_min;
    maxDiameter = m_max;
}

void SelectCirclesDialog::on_cancel_clicked()
{
    setResult(QDialog::Rejected);
    hide();
}

void SelectCirclesDialog::on_ok_clicked()
{
    // Read into copies, so a good minimum followed by a refused maximum leaves the stored pair
    // unchanged and the dialog open.
    double lo = m_min;
    double hi = m_max;
    if (!readDimensionInRange(this, ui->minDiameter, lo, m_metric, QStringLiteral("Minimum Diameter"), false,
                              0.0, 1000.0, 0.0, 24.0) ||
        !readDimensionInRange(this, ui->maxDiameter, hi, m_metric, QStringLiteral("Maximum Diameter"), false,
                              0.1, 1000.0, 0.01, 24.0))
        return;
    m_min = lo;
    m_max = hi;
    setResult(QDialog::Accepted);
    hide();
}
