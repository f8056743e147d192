/*
 * Shows an anchor and its coordinates and reports the user's edits of them. The command sets
 * anchor, x and y and calls showPosition. A finished edit of either field runs on_apply_clicked,
 * which reads both fields into x and y and emits apply; an anchor button stores its choice and
 * emits anchorChanged. The signals carry no values, so a listener reads the public members.
 */
#include "forms/transform/MoveForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "document/CADDoc.h"

#include "ui_MoveForm.h"

MoveForm::MoveForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::MoveForm)
{
    metric = doc->displayMM();
    ui->setupUi(this);
    setTitleFont(ui->title);
    // The Apply button is hidden below, so pressing Enter or leaving a field is what applies the
    // position.
    connect(ui->xValue, &QLineEdit::editingFinished, this, &MoveForm::on_apply_clicked);
    connect(ui->yValue, &QLineEdit::editingFinished, this, &MoveForm::on_apply_clicked);
    installDimensionFilter(ui->xValue, doc->expressionContext(), metric);
    installDimensionFilter(ui->yValue, doc->expressionContext(), metric);
    ui->apply->hide();
}

MoveForm::~MoveForm()
{
    delete ui;
}

void MoveForm::showPosition()
{
    setDimensionText(ui->xValue, metric, -1, x);
    setDimensionText(ui->yValue, metric, -1, y);
    setUnitsLabel(ui->units1, metric);
    setUnitsLabel(ui->units2, metric);
    // The buttons are exclusive: switch that off to clear them all, then check the anchor's.
    QRadioButton* const buttons[] = {ui->cen, ui->nw, ui->ne, ui->se, ui->sw};
    for (QRadioButton* button : buttons) {
        button->setAutoExclusive(false);
        setButtonChecked(button, false);
    }
    // The array follows the order of Anchor, so 3 (BottomRight) checks se; the initial -1 leaves
    // all five clear.
    if (anchor >= 0 && anchor < 5)
        setButtonChecked(buttons[anchor], true);
    for (QRadioButton* button : buttons)
        button->setAutoExclusive(true);
    changed = false;
    ui->apply->setEnabled(false);
}

void MoveForm::on_done_clicked()
{
    emit done();
}

void MoveForm::on_apply_clicked()
{
    double value = 0.0;
    // An invalid X stops here: Y is reported only once X is valid.
    if (!readDimensionInRange(this, ui->xValue, value, metric, QStringLiteral("X"), false, -5000.0, 5000.0,
                              -2000.0, 2000.0))
        return;
    // Stored before Y is read: if Y fails, x already has its new value but no apply is sent.
    x = value;
    if (!readDimensionInRange(this, ui->yValue, value, metric, QStringLiteral("Y"), false, -5000.0, 5000.0,
                              -2000.0, 2000.0))
        return;
    y = value;
    emit apply();
    changed = false;
    ui->apply->setEnabled(false);
}

void MoveForm::chooseAnchor(int value)
{
    // x and y still describe the previous anchor at this point; the form does not recalculate
    // them.
    anchor = value;
    emit anchorChanged();
}

void MoveForm::on_nw_clicked(bool)
{
    chooseAnchor(TopLeft);
}

void MoveForm::on_ne_clicked(bool)
{
    chooseAnchor(TopRight);
}

void MoveForm::on_cen_clicked(bool)
{
    chooseAnchor(Centre);
}

void MoveForm::on_sw_clicked(bool)
{
    chooseAnchor(BottomLeft);
}

void MoveForm::on_se_clicked(bool)
{
    chooseAnchor(BottomRight);
}

void MoveForm::setChanged()
{
    changed = true;
    ui->apply->setEnabled(true);
}
