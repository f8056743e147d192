/*
 * Turns Ok into done() and Cancel into cancel(); it neither trims nor closes itself.
 */
#include "forms/edit/TrimForm.h"

#include "forms/FormFields.h"

#include "ui_TrimForm.h"

TrimForm::TrimForm(QWidget* parent) : QWidget(parent), ui(new Ui::TrimForm)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
}

TrimForm::~TrimForm()
{
    delete ui;
}

void TrimForm::on_buttonBox_accepted()
{
    emit done();
}

void TrimForm::on_buttonBox_rejected()
{
    emit cancel();
}
