/*
 * Carries three check boxes between the duplicate command and the user: setters tick them, and
 * each state change goes out as a signal with a plain bool. setupUi connects the slots by their
 * on_object_signal names, so renaming one breaks its link.
 */
#include "forms/transform/DuplicateForm.h"

#include "forms/FormFields.h"

#include "ui_DuplicateForm.h"

DuplicateForm::DuplicateForm(QWidget* parent) : QWidget(parent), ui(new Ui::DuplicateForm)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
}

DuplicateForm::~DuplicateForm()
{
    delete ui;
}

void DuplicateForm::setKeepGroups(bool v)
{
    ui->keepGroups->setChecked(v);
}

void DuplicateForm::setKeepToolpathLinks(bool v)
{
    ui->keepToolpathLinks->setChecked(v);
}

void DuplicateForm::setKeepLayers(bool v)
{
    // The box asks the opposite question, so true unticks it; the slot below inverts it back.
    ui->useActiveLayer->setChecked(!v);
}

void DuplicateForm::on_done_clicked()
{
    emit done();
}

void DuplicateForm::on_keepGroups_stateChanged(int state)
{
    emit keepGroupsChanged(state != Qt::Unchecked);
}

void DuplicateForm::on_keepToolpathLinks_stateChanged(int state)
{
    emit keepToolpathsChanged(state != Qt::Unchecked);
}

void DuplicateForm::on_useActiveLayer_stateChanged(int state)
{
    emit keepLayersChanged(state == Qt::Unchecked);
}
