/*
 * Shows two click hints, of which setStep enables one at a time, and passes a press of the ok
 * button on as doneClicked.
 */
#include "forms/draw/CreateRectangleForm.h"

#include "forms/FormFields.h"

#include "ui_CreateRectangleForm.h"

CreateRectangleForm::CreateRectangleForm(QWidget* parent) : QWidget(parent), ui(new Ui::CreateRectangleForm)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
    for (QLabel* label : {ui->title, ui->clickOneLabel, ui->clickTwoLabel, ui->label})
        label->setAlignment(Qt::AlignCenter);
    setStep(false);
}

CreateRectangleForm::~CreateRectangleForm()
{
    // Frees only the struct of pointers; the widgets are children of the form and go with it.
    delete ui;
}

void CreateRectangleForm::setStep(bool second)
{
    ui->clickOneLabel->setEnabled(!second);
    ui->clickTwoLabel->setEnabled(second);
}

void CreateRectangleForm::on_ok_clicked()
{
    emit doneClicked();
}
