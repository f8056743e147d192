/*
 * Shows the node editing help with a styled title and passes the button's click on as done(),
 * without closing itself.
 */
#include "forms/edit/EditNodeForm.h"

#include "forms/FormFields.h"

#include "ui_EditNodeForm.h"

EditNodeForm::EditNodeForm(QWidget* parent) : QWidget(parent), ui(new Ui::EditNodeForm)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
}

EditNodeForm::~EditNodeForm()
{
    delete ui;
}

void EditNodeForm::on_done_clicked()
{
    emit done();
}
