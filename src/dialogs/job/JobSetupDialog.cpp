/*
 * Moves job settings between the public `values` and the form. The caller fills `values` and calls
 * loadValues; Ok calls storeValues with validation and hides the dialog only when every length
 * passes. Changing the units runs a store and a load back to back, so the lengths stay the same
 * while their text is converted. The form's units and values.metric must agree whenever the length
 * fields are read.
 */
#include "dialogs/job/JobSetupDialog.h"

#include "dialogs/DialogPictures.h"
#include "forms/EvaluateExpression.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "ui_JobSetupDialog.h"

#include <QComboBox>
#include <QCoreApplication>

namespace {

QString pictureHtml(const QString& path)
{
    return QStringLiteral("<html><head/><body><p><img src=\"%1\"/></p></body></html>").arg(path);
}

// A name the list lacks gets a row of its own, so that OK without edits keeps it instead of
// quietly taking the first row.
void selectText(QComboBox* combo, const QString& text)
{
    // The match is exact and case-sensitive, so "oak" gets a new row even if "Oak" is listed. An
    // empty text leaves the current row alone.
    int row = combo->findText(text);
    if (row < 0 && !text.isEmpty()) {
        combo->addItem(text);
        row = combo->count() - 1;
    }
    if (row >= 0)
        combo->setCurrentIndex(row);
}

} // namespace

JobSetupDialog::JobSetupDialog(QWidget* parent, CADDoc* doc) : QDialog(parent), ui(new Ui::JobSetupDialog)
{
    initDialogPictures();
    ui->setupUi(this);
    // The filters are kept because a change of units has to reach them later.
    for (QLineEdit* edit : {ui->height, ui->width, ui->thickness, ui->retractheight})
        m_filters << installDocDimensionFilter(edit, doc);
}

JobSetupDialog::~JobSetupDialog()
{
    delete ui;
}

QString JobSetupDialog::zeroXYPicture(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral(":/qml/images/zero_xy_sw.png");
    case 1:
        return QStringLiteral(":/qml/images/zero_xy_w.png");
    case 2:
        return QStringLiteral(":/qml/images/zero_xy_nw.png");
    case 3:
        return QStringLiteral(":/qml/images/zero_xy_center.png");
    // Covers -1, the index of a combo box with no current row; the label then gets an image tag
    // without a source.
    default:
        return QString();
    }
}

QString JobSetupDialog::zeroZPicture(int index)
{
    // Every index but 0, including -1, gives the bottom picture.
    return index == 0 ? QStringLiteral(":/qml/images/stock_size_z_top.png")
                      : QStringLiteral(":/qml/images/stock_size_z_bottom.png");
}

// Call this before loadValues. Otherwise selectText does not find the job's material, adds a row
// for it, and the list appended afterwards can contain it a second time.
void JobSetupDialog::addMaterials(const QStringList& names)
{
    ui->material->addItems(names);
}

void JobSetupDialog::loadValues()
{
    // Blocks the dialog's own signals, not those of its combo boxes, whose slots still run. The
    // flag is what on_units_currentIndexChanged tests: setting the units below would otherwise
    // make it store the old field texts over the `values` about to be shown.
    blockSignals(true);
    const bool metric = values.metric;
    setComboIndex(ui->units, metric ? 1 : 0);
    setDimensionText(ui->height, metric, -1, values.height);
    setDimensionText(ui->width, metric, -1, values.width);
    setDimensionText(ui->thickness, metric, -1, values.thickness);
    setDimensionText(ui->retractheight, metric, -1, values.retractHeight);
    setComboIndex(ui->resolution, values.modelResolution);
    setComboIndex(ui->units, metric ? 1 : 0);
    setComboIndex(ui->zeroZ, values.zeroZ);
    setComboIndex(ui->zeroXY, values.zeroXY);
    selectText(ui->material, values.material);
    selectText(ui->machine, values.machine);
    for (QLabel* label : {ui->labelUnits1, ui->labelUnits2, ui->labelUnits3, ui->labelUnits4})
        setUnitsLabel(label, metric);
    blockSignals(false);
    // Called directly because a combo box already on the wanted row emits no change, and the
    // picture would not be set on a first load with index 0.
    on_zeroXY_currentIndexChanged(ui->zeroXY->currentIndex());
    on_zeroZ_currentIndexChanged(ui->zeroZ->currentIndex());
}

bool JobSetupDialog::storeValues(bool validate)
{
    // The units the fields are still shown in. The units box may already show the new ones, but
    // values.metric takes them over only after the lengths are read.
    const bool metric = values.metric;
    if (validate) {
        // The chain stops at the first refused length, so the fields behind it are not read.
        if (!readDimensionInRange(this, ui->height, values.height, metric, QStringLiteral("Height"),
                                  joblimits::kHeight) ||
            !readDimensionInRange(this, ui->width, values.width, metric, QStringLiteral("Width"),
                                  joblimits::kWidth) ||
            !readDimensionInRange(this, ui->thickness, values.thickness, metric, QStringLiteral("Thickness"),
                                  joblimits::kThickness) ||
            !readDimensionInRange(this, ui->retractheight, values.retractHeight, metric,
                                  QStringLiteral("Retract Height"), joblimits::kRetract))
            return false;
    } else {
        readDimension(ui->height, values.height, metric);
        readDimension(ui->width, values.width, metric);
        readDimension(ui->thickness, values.thickness, metric);
        readDimension(ui->retractheight, values.retractHeight, metric);
    }
    readComboIndex(ui->resolution, values.modelResolution);
    readComboIndex(ui->zeroZ, values.zeroZ);
    readComboIndex(ui->zeroXY, values.zeroXY);
    // Row 1 is metric, as in loadValues.
    values.metric = ui->units->currentIndex() == 1;
    values.material = ui->material->currentText();
    values.machine = ui->machine->currentText();
    return true;
}

void JobSetupDialog::on_zeroXY_currentIndexChanged(int index)
{
    ui->xyStockLabel->setText(pictureHtml(zeroXYPicture(index)));
}

void JobSetupDialog::on_zeroZ_currentIndexChanged(int index)
{
    ui->zStockLabel->setText(pictureHtml(zeroZPicture(index)));
}

void JobSetupDialog::on_ok_clicked()
{
    if (!storeValues(true))
        return;
    setResult(QDialog::Accepted);
    hide();
}

void JobSetupDialog::on_cancel_clicked()
{
    setResult(QDialog::Rejected);
    hide();
}

// The order matters: evaluate, switch the filters, store, load. Going from millimetres to inches,
// a height of 25.4 is read as millimetres because values.metric is still true, then storeValues
// sets it to false, and loadValues shows the same 25.4 mm as 1 inch.
void JobSetupDialog::on_units_currentIndexChanged(int index)
{
    if (signalsBlocked())
        return;
    // An expression is evaluated in the units it was typed in, before the fields change units.
    for (QLineEdit* edit : {ui->height, ui->width, ui->thickness, ui->retractheight}) {
        EvaluateExpression event;
        // sendEvent returns after the event has been handled, so each field is done before the
        // filters change units.
        QCoreApplication::sendEvent(edit, &event);
    }
    for (ExpressionEventFilter* filter : std::as_const(m_filters))
        filter->setUnits(index == 1);
    // Without validation, so a length outside its limits does not stop the switch; it is checked
    // on Ok.
    storeValues(false);
    loadValues();
}
