/*
 * Turns a finished edit of the target width, the target height or the factor into one applyScale
 * signal with a factor for each axis. validateAll has to pass before a slot uses the members. The
 * size slots divide target by current size, and the proportions box decides whether the other axis
 * gets the same factor or 1. The current sizes are not worked out here: the command has to set
 * them and then call loadData.
 */
#include "forms/transform/ScaleForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "document/CADDoc.h"

#include "ui_ScaleForm.h"

#include <memory>

bool ScaleForm::lastKeepProportions = true;

ScaleForm::ScaleForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::ScaleForm)
{
    metric = doc->displayMM();
    ui->setupUi(this);
    setTitleFont(ui->title);
    for (QLabel* units : {ui->units1, ui->units2, ui->units3, ui->units4})
        fields.add(std::make_shared<StaticUnitsLink>(units, &metric));
    fields.add(std::make_shared<LineEditDimensionLink>(ui->newX, &targetWidth, &metric,
                                                       QStringLiteral("Target Width"), -100000.0, 100000.0,
                                                       -10000.0, 10000.0));
    fields.add(std::make_shared<LineEditDimensionLink>(ui->newY, &targetHeight, &metric,
                                                       QStringLiteral("Target Height"), -100000.0, 100000.0,
                                                       -10000.0, 10000.0));
    fields.add(std::make_shared<LineEditLink>(ui->scale, &scaleFactor, QStringLiteral("Scale"), 0.0, 1000.0));
    fields.add(std::make_shared<StaticDimensionLink>(ui->curX, &currentWidth, &metric));
    fields.add(std::make_shared<StaticDimensionLink>(ui->curY, &currentHeight, &metric));
    installDimensionFilter(ui->newX, doc->expressionContext(), metric);
    installDimensionFilter(ui->newY, doc->expressionContext(), metric);
    installNumberFilter(ui->scale, doc->expressionContext());
    ui->apply->hide();
    ui->groupBox->hide();
    // Puts back the off state carried over from the last form. The factor field is disabled with
    // it, because one factor scales both axes.
    if (!lastKeepProportions) {
        ui->proportional->setChecked(false);
        ui->scale->setEnabled(false);
        lastKeepProportions = false;
    }
}

ScaleForm::~ScaleForm()
{
    delete ui;
}

void ScaleForm::loadData()
{
    fields.loadAll();
}

void ScaleForm::setChanged()
{
    changed = true;
    ui->apply->setEnabled(true);
}

void ScaleForm::setNotChanged()
{
    changed = false;
    ui->apply->setEnabled(false);
}

// Clears the changed mark only; the scale itself goes out from the editingFinished slots.
void ScaleForm::on_apply_clicked()
{
    if (!fields.validateAll())
        return;
    changed = false;
    ui->apply->setEnabled(false);
}

void ScaleForm::on_done_clicked()
{
    emit done();
}

void ScaleForm::on_newX_editingFinished()
{
    const bool proportional = ui->proportional->isChecked();
    if (!fields.validateAll())
        return;
    // A ratio to a zero width is no factor at all; the command must never see one.
    if (currentWidth == 0.0) {
        showError(this, QStringLiteral("'Target Width' cannot be changed for a selection of zero width"));
        return;
    }
    // A width of 50 with a target of 100 gives 2. A height of 30 then gets the target 60 and (2,
    // 2) is sent, or (2, 1) with proportions off.
    scaleFactor = targetWidth / currentWidth;
    if (proportional) {
        // Changes the member only; the field shows it at the next loadData.
        targetHeight = currentHeight * scaleFactor;
        emit applyScale(scaleFactor, scaleFactor);
    } else {
        emit applyScale(scaleFactor, 1.0);
    }
}

void ScaleForm::on_newY_editingFinished()
{
    const bool proportional = ui->proportional->isChecked();
    if (!fields.validateAll())
        return;
    // The same guard as for the width: a horizontal line has no height to divide by.
    if (currentHeight == 0.0) {
        showError(this, QStringLiteral("'Target Height' cannot be changed for a selection of zero height"));
        return;
    }
    scaleFactor = targetHeight / currentHeight;
    if (proportional) {
        targetWidth = currentWidth * scaleFactor;
        emit applyScale(scaleFactor, scaleFactor);
    } else {
        emit applyScale(1.0, scaleFactor);
    }
}

void ScaleForm::on_scale_editingFinished()
{
    if (!fields.validateAll())
        return;
    emit applyScale(scaleFactor, scaleFactor);
    // Neutral again once sent, so the next loadData shows 1 and not a factor already used.
    scaleFactor = 1.0;
}

void ScaleForm::on_proportional_stateChanged(int)
{
    const bool checked = ui->proportional->isChecked();
    ui->scale->setEnabled(checked);
    lastKeepProportions = checked;
}
