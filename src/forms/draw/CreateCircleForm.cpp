/*
 * Shows two click hints, of which setStep enables one at a time, and passes a press of the Done
 * button on as doneClicked.
 */
#include "forms/draw/CreateCircleForm.h"

#include "forms/FormFields.h"

#include "ui_CreateCircleForm.h"

CreateCircleForm::CreateCircleForm(QWidget* parent) : QWidget(parent), ui(new Ui::CreateCircleForm)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
    for (QLabel* label : {ui->title, ui->clickOneLabel, ui->clickTwoLabel, ui->label})
        label->setAlignment(Qt::AlignCenter);
    setStep(false);
}

CreateCircleForm::~CreateCircleForm()
{
    delete ui;
}

void CreateCircleForm::setStep(bool second)
{
    ui->clickOneLabel->setEnabled(!second);
    ui->clickTwoLabel->setEnabled(second);
}

// Connected by name inside setupUi, so the slot and widget names must match.
void CreateCircleForm::on_doneButton_clicked()
{
    emit doneClicked();
}
