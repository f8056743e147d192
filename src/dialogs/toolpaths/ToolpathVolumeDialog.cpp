/*
 * Lists toolpath volumes with an extra percentage and sums them. The rows stay in raw mm³;
 * percentage and unit are applied only while filling the table and the totals, so repeated changes
 * do not accumulate. New rows, another unit or another percentage go through refill, which ends by
 * recomputing the selected total, while a mere selection change recomputes that total alone. Unit
 * and percentage travel from the settings through the process-wide values into the members, and
 * back again in the destructor.
 */
#include "dialogs/toolpaths/ToolpathVolumeDialog.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "shell/QuarvelApp.h"

#include "ui_ToolpathVolumeDialog.h"

#include <QDebug>
#include <QHeaderView>
#include <QSettings>
#include <QTableWidgetItem>

#include <algorithm>
#include <limits>
#include <set>

namespace {

const char* const kExtraKey = "extraVolume";
const char* const kUnitsKey = "volumeUnits";

// What the last dialog of this run ended with; the defaults when the settings hold nothing.
double& lastExtra()
{
    static double extra = 0.0;
    return extra;
}

int& lastUnit()
{
    static int unit = 0;
    return unit;
}

// Factors from millilitres, not from mm³; formatVolume divides by 1000 first.
double unitFactor(int unitIndex)
{
    switch (unitIndex) {
    case 1:
        return 0.06102374;
    case 2:
        return 0.03381413;
    default:
        return 1.0;
    }
}

} // namespace

ToolpathVolumeDialog::ToolpathVolumeDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::ToolpathVolumeDialog)
{
    QSettings* settings = QuarvelApp::instance()->settings();
    // The remembered value is passed as the default, so a stored setting wins and the last
    // dialog's value counts only when the key is absent.
    lastExtra() = settings->value(kExtraKey, lastExtra()).toDouble();
    lastUnit() = settings->value(kUnitsKey, lastUnit()).toInt();

    ui->setupUi(this);
    {
        // setupUi has already connected the slots by name. Without the block, filling the list
        // would change the current index, and the slot would overwrite the unit and refill the
        // table.
        const QSignalBlocker block(ui->units);
        ui->units->clear();
        ui->units->addItems({"Milliliters", "Cubic Inches", "Fluid Ounces"});
        m_unitIndex = lastUnit();
        // An index outside the list leaves no current item.
        ui->units->setCurrentIndex(m_unitIndex >= 0 && m_unitIndex < ui->units->count() ? m_unitIndex : -1);
    }
    m_extraPercent = lastExtra();
    setNumberText(ui->extra, 0, m_extraPercent);
    installNumberFilter(ui->extra, ExpressionContext::create(VariableTable(), true));
    ui->table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->table->verticalHeader()->setVisible(false);
}

// Saves however the dialog ended, as the result is not consulted. The process-wide values are
// written even when there is no application object to supply the settings.
ToolpathVolumeDialog::~ToolpathVolumeDialog()
{
    lastExtra() = m_extraPercent;
    lastUnit() = m_unitIndex;
    if (QuarvelApp* app = QuarvelApp::instance()) {
        app->settings()->setValue(kExtraKey, m_extraPercent);
        app->settings()->setValue(kUnitsKey, m_unitIndex);
    }
    delete ui;
}

// Leaves the settings alone, so a value stored there still takes precedence in the next dialog.
void ToolpathVolumeDialog::resetRemembered()
{
    lastExtra() = 0.0;
    lastUnit() = 0;
}

QString ToolpathVolumeDialog::formatVolume(double volumeMM3, int unitIndex)
{
    // For example, 250000 mm³ is 250 ml, and with unit 1 that is 250 × 0.06102374, shown as
    // 15.256.
    return formatFixed(volumeMM3 / 1000.0 * unitFactor(unitIndex), 3);
}

QString ToolpathVolumeDialog::unitName(int unitIndex)
{
    switch (unitIndex) {
    case 0:
        return QStringLiteral("ml");
    case 1:
        return QStringLiteral("cu-in");
    case 2:
        return QStringLiteral("fl-oz");
    default:
        return QString();
    }
}

void ToolpathVolumeDialog::setToolpaths(const std::vector<ToolpathVolume>& rows)
{
    m_rows = rows;
    refill();
}

void ToolpathVolumeDialog::refill()
{
    QTableWidget* table = ui->table;
    {
        const QSignalBlocker block(table);
        // Clearing also removes the headers and the selection, so the labels are set again below.
        table->clear();
        table->setColumnCount(2);
        table->setRowCount(static_cast<int>(m_rows.size()));
        table->setHorizontalHeaderLabels(
            {QStringLiteral("Toolpath"), QStringLiteral("Volume (%1)").arg(unitName(m_unitIndex))});
        double sum = 0.0;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const int row = static_cast<int>(i);
            table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(m_rows[i].name)));
            // The sum takes unrounded volumes, so it can differ from the visible cells: two rows
            // of 0.4 mm³ each show 0.000 ml, but their total shows 0.001.
            const double volume = adjusted(m_rows[i].volume);
            table->setItem(row, 1, new QTableWidgetItem(formatVolume(volume, m_unitIndex)));
            sum += volume;
        }
        ui->total->setText(formatVolume(sum, m_unitIndex));
    }
    // The table's signals were blocked while its selection vanished, so the slot did not run and
    // the total is refreshed here.
    updateSelectedTotal();
}

void ToolpathVolumeDialog::updateSelectedTotal()
{
    std::vector<int> rows;
    std::set<int> seen;
    for (const QModelIndex& index : ui->table->selectionModel()->selectedIndexes()) {
        const int row = index.row();
        // The selection lists cells, so a fully selected row turns up once for each of its two
        // columns; the set lets it count once.
        if (row < static_cast<int>(m_rows.size()) && seen.insert(row).second)
            rows.push_back(row);
    }
    double sum = 0.0;
    for (int row : rows) {
        qDebug() << "Selected row:" << row;
        sum += adjusted(m_rows[static_cast<std::size_t>(row)].volume);
    }
    ui->totalSelected->setText(formatVolume(sum, m_unitIndex));
}

void ToolpathVolumeDialog::on_units_currentIndexChanged(int)
{
    m_unitIndex = ui->units->currentIndex();
    refill();
}

void ToolpathVolumeDialog::on_table_itemSelectionChanged()
{
    updateSelectedTotal();
}

void ToolpathVolumeDialog::on_extra_editingFinished()
{
    double value = 0.0;
    // Evaluated as the forms' fields are; a text that does not evaluate is refused and the field
    // shows the percentage in use again.
    if (!readNumberInRange(this, ui->extra, value, QStringLiteral("Extra Volume"), false,
                           std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max())) {
        setNumberText(ui->extra, 0, m_extraPercent);
        return;
    }
    // Editing also finishes when the field merely loses focus. Returning here avoids a refill,
    // which would drop the user's row selection.
    if (value == m_extraPercent) {
        // An expression worth the same is shown as the number again.
        setNumberText(ui->extra, 0, m_extraPercent);
        return;
    }
    // Out-of-range numbers are pulled in rather than refused: 750 becomes 500 and -20 becomes 0.
    m_extraPercent = std::clamp(value, 0.0, kMaxExtraPercent);
    setNumberText(ui->extra, 0, m_extraPercent);
    refill();
}

// Return also emits editingFinished, whose slot does the work.
void ToolpathVolumeDialog::on_extra_returnPressed() {}
