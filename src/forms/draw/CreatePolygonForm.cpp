/*
 * Shows two step hints, of which setStep enables one at a time, and passes a press of the done
 * button on as doneClicked.
 */
#include "forms/draw/CreatePolygonForm.h"

#include "forms/FormFields.h"

#include "ui_CreatePolygonForm.h"

CreatePolygonForm::CreatePolygonForm(QWidget* parent) : QWidget(parent), ui(new Ui::CreatePolygonForm)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
    for (QLabel* label : {ui->title, ui->step1Label, ui->step2Label, ui->label})
        label->setAlignment(Qt::AlignCenter);
    // Sets the start state: step1Label enabled, step2Label greyed out.
    setStep(false);
}

CreatePolygonForm::~CreatePolygonForm()
{
    delete ui;
}

void CreatePolygonForm::setStep(bool second)
{
    ui->step1Label->setEnabled(!second);
    ui->step2Label->setEnabled(second);
}

void CreatePolygonForm::on_done_clicked()
{
    emit doneClicked();
}
