/*
 * Links the centre and angle fields to the form's members and turns finished edits into signals.
 * loadAll shows the members, and validateAll has to pass before a signal goes out. A finished
 * angle leads to apply, a finished centre coordinate to the two centre signals. The loading flag
 * and the order of the resets keep filling the fields from looking like user input.
 */
#include "forms/transform/RotateForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "document/CADDoc.h"

#include "ui_RotateForm.h"

#include <memory>

RotateForm::RotateForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::RotateForm)
{
    metric = doc->displayMM();
    loading = false;
    ui->setupUi(this);
    setTitleFont(ui->title);
    fields.add(std::make_shared<LineEditDimensionLink>(ui->x, &centerX, &metric, QStringLiteral("X"),
                                                       -10000.0, 10000.0, -1000.0, 1000.0));
    fields.add(std::make_shared<LineEditDimensionLink>(ui->y, &centerY, &metric, QStringLiteral("Y"),
                                                       -10000.0, 10000.0, -1000.0, 1000.0));
    fields.add(
        std::make_shared<LineEditLink>(ui->angle, &rotationAngle, QStringLiteral("Angle"), -360.0, 360.0));
    connect(ui->x, &QLineEdit::textChanged, this, &RotateForm::setChanged);
    connect(ui->y, &QLineEdit::textChanged, this, &RotateForm::setChanged);
    connect(ui->angle, &QLineEdit::editingFinished, this, &RotateForm::doApply);
    connect(ui->x, &QLineEdit::editingFinished, this, &RotateForm::centerPointEditFinished);
    connect(ui->y, &QLineEdit::editingFinished, this, &RotateForm::centerPointEditFinished);
    ui->apply->setEnabled(false);
    changed = false;
    installDimensionFilter(ui->x, doc->expressionContext(), metric);
    installDimensionFilter(ui->y, doc->expressionContext(), metric);
    installNumberFilter(ui->angle, doc->expressionContext());
    ui->apply->hide();
}

RotateForm::~RotateForm()
{
    delete ui;
}

void RotateForm::loadData()
{
    // Holds back doApply while the fields are filled, so that showing an angle cannot ask for a
    // rotation.
    loading = true;
    setUnitsLabel(ui->units1, metric);
    setUnitsLabel(ui->units2, metric);
    fields.loadAll();
    // Comes after loadAll, because new text in the centre fields can fire textChanged and with it
    // setChanged.
    ui->apply->setEnabled(false);
    changed = false;
    loading = false;
}

void RotateForm::setCenter(double x, double y)
{
    centerX = x;
    centerY = y;
    loadData();
}

void RotateForm::doApply()
{
    if (loading || !fields.validateAll())
        return;
    // Incremental: every finished non-zero angle is one more rotation.
    if (rotationAngle == 0.0)
        return;
    emit apply(this);
    // Cleared after the emit, because a listener gets the form and can read the angle from it; a
    // queued connection would find 0.
    rotationAngle = 0.0;
}

void RotateForm::setChanged()
{
    changed = true;
    ui->apply->setEnabled(true);
}

void RotateForm::setNotChanged()
{
    changed = false;
    ui->apply->setEnabled(false);
}

void RotateForm::centerPointEditFinished()
{
    // This checks the angle as well, so a bad angle also holds back a new centre.
    if (!fields.validateAll())
        return;
    emit rotationCenterChanged(this);
    emit centerChanged(QPointF(centerX, centerY));
}

void RotateForm::on_apply_clicked()
{
    if (!fields.validateAll())
        return;
    emit apply(this);
    ui->apply->setEnabled(false);
    changed = false;
    rotationAngle = 0.0;
}

void RotateForm::on_done_clicked()
{
    emit done();
}
