/*
 * Turns two limits, a circumference and an area, into field text and back again. The members hold
 * millimetres and square millimetres throughout, and conversion happens where a field is filled or
 * read. setValues stores and shows a pair, Ok reads both fields back into the members, and values
 * hands the members out. Text typed but not yet accepted is therefore not visible to values.
 */
#include "dialogs/SelectSmallRegionsDialog.h"

#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "ui_SelectSmallRegionsDialog.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

} // namespace

// The area rides on the length fields: shown as length / 25.4 and read back × 25.4, which in an
// inch document is once more than a length, so square inches become square millimetres (645.16).
SelectSmallRegionsDialog::SelectSmallRegionsDialog(QWidget* parent, CADDoc* doc)
    : QDialog(parent), ui(new Ui::SelectSmallRegionsDialog), m_metric(doc->displayMM())
{
    ui->setupUi(this);
    installDimensionFilter(ui->area, doc->expressionContext(), doc->displayMM());
    installDimensionFilter(ui->circumference, doc->expressionContext(), doc->displayMM());
}

SelectSmallRegionsDialog::~SelectSmallRegionsDialog()
{
    delete ui;
}

void SelectSmallRegionsDialog::setOnlySelectedVisible(bool visible)
{
    ui->onlySlected->setVisible(visible);
}

void SelectSmallRegionsDialog::defaults(bool metric, double& circumference, double& area)
{
    circumference = metric ? 3.0 : 3.175;
    area = metric ? 1.0 : 0.05 * kMillimetresPerInch * kMillimetresPerInch;
}

// Fills the members first and the fields from them, so Reset can come through here too. The
// defaults step in when neither limit is positive: 0 and 2 stay as given, while 0 and 0 become 3
// and 1 in millimetres.
void SelectSmallRegionsDialog::setValues(bool metric, double circumference, double area)
{
    m_metric = metric;
    m_circumference = circumference;
    m_area = area;
    if (circumference <= 0.0 && area <= 0.0)
        defaults(metric, m_circumference, m_area);
    ui->units->setText(metric ? QStringLiteral("All units in mm")
                              : QStringLiteral("All units in inches (area in sq. in)"));
    setDimensionText(ui->circumference, metric, -1, m_circumference);
    // For example, 32.258 mm² is passed on as 1.27, which the length field of an inch document
    // shows as 0.05.
    setDimensionText(ui->area, metric, -1, metric ? m_area : m_area / kMillimetresPerInch);
}

void SelectSmallRegionsDialog::values(double& circumference, double& area) const
{
    circumference = m_circumference;
    area = m_area;
}

void SelectSmallRegionsDialog::on_btnReset_clicked()
{
    double circumference = 0.0;
    double area = 0.0;
    defaults(m_metric, circumference, area);
    setValues(m_metric, circumference, area);
}

void SelectSmallRegionsDialog::on_buttonBox_accepted()
{
    double circumference = m_circumference;
    if (!readDimensionInRange(this, ui->circumference, circumference, m_metric,
                              QStringLiteral("Circumference"), false, 0.0, 50.0, 0.0, 2.0))
        return;
    m_circumference = circumference;
    // The member goes into the same scaled form that setValues showed, so that the value handed to
    // the reader and the text in the field agree.
    double area = m_metric ? m_area : m_area / kMillimetresPerInch;
    if (!readDimensionInRange(this, ui->area, area, m_metric, QStringLiteral("Area"), false, 0.0, 50.0, 0.0,
                              2.0))
        return;
    // Undoes the scaling: 0.05 typed in inches is read as 1.27 and stored as 32.258 mm².
    m_area = m_metric ? area : area * kMillimetresPerInch;
    accept();
}

void SelectSmallRegionsDialog::on_buttonBox_rejected()
{
    reject();
}
