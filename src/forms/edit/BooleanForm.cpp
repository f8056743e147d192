/*
 * Offers the boolean operations as toggle buttons and reports the choice by signal. User clicks
 * arrive in the on_..._clicked slots, while code picks an operation through the select methods;
 * both paths clear the other buttons through uncheckOthers before emitting. The two output options
 * are not signalled, so the receiver asks for them when it needs them.
 */
#include "forms/edit/BooleanForm.h"

#include "forms/FormFields.h"
#include "forms/FormPictures.h"

#include "ui_BooleanForm.h"

#include <QPushButton>

BooleanForm::BooleanForm(QWidget* parent) : QWidget(parent), ui(new Ui::BooleanForm)
{
    initFormPictures();
    ui->setupUi(this);
    setTitleFont(ui->title);
    setToggleIconButton(ui->weld, QStringLiteral(":/qml/images/boolean_weld.png"));
    setToggleIconButton(ui->smartWeld, QStringLiteral(":/qml/images/boolean_smart_weld.png"));
    setToggleIconButton(ui->union_2, QStringLiteral(":/qml/images/boolean_union.png"));
    setToggleIconButton(ui->intersect, QStringLiteral(":/qml/images/boolean_intersection.png"));
    setToggleIconButton(ui->subtract, QStringLiteral(":/qml/images/boolean_difference.png"));
    setToggleIconButton(ui->subtract2, QStringLiteral(":/qml/images/boolean_difference_2.png"));
}

BooleanForm::~BooleanForm()
{
    delete ui;
}

bool BooleanForm::keepOriginal() const
{
    return ui->keepOriginal->isChecked();
}

bool BooleanForm::groupOutput() const
{
    return ui->groupOutput->isChecked();
}

// A new operation button has to join this list, or it stays checked beside another. Unchecking
// from code emits toggled but not clicked, so the click slots do not run and no second operation
// is announced.
void BooleanForm::uncheckOthers(QPushButton* keep)
{
    for (QPushButton* b :
         {ui->weld, ui->smartWeld, ui->union_2, ui->intersect, ui->subtract, ui->subtract2}) {
        if (b != keep)
            b->setChecked(false);
    }
}

// setChecked does not emit clicked, so the signal has to be sent here. Unlike a click, a repeated
// call leaves the button checked.
void BooleanForm::selectUnion()
{
    ui->union_2->setChecked(true);
    uncheckOthers(ui->union_2);
    emit unionClicked();
}

void BooleanForm::selectIntersect()
{
    ui->intersect->setChecked(true);
    uncheckOthers(ui->intersect);
    emit intersectClicked();
}

void BooleanForm::selectSubtract()
{
    ui->subtract->setChecked(true);
    uncheckOthers(ui->subtract);
    emit subtractClicked();
}

void BooleanForm::selectWeld()
{
    ui->weld->setChecked(true);
    uncheckOthers(ui->weld);
    emit weldClicked();
}

void BooleanForm::hideUnionIntersect()
{
    ui->union_2->hide();
    ui->intersect->hide();
}

// Ok and Cancel share one signal and differ only in its flag; the form does not close itself.
void BooleanForm::on_buttonBox_accepted()
{
    emit done(true);
}

void BooleanForm::on_buttonBox_rejected()
{
    emit done(false);
}

// The button has already toggled itself when this runs. The signal goes out whether that click
// checked or unchecked it.
void BooleanForm::on_union_2_clicked()
{
    uncheckOthers(ui->union_2);
    emit unionClicked();
}

void BooleanForm::on_subtract_clicked()
{
    uncheckOthers(ui->subtract);
    emit subtractClicked();
}

void BooleanForm::on_intersect_clicked()
{
    uncheckOthers(ui->intersect);
    emit intersectClicked();
}

void BooleanForm::on_weld_clicked()
{
    uncheckOthers(ui->weld);
    emit weldClicked();
}

void BooleanForm::on_smartWeld_clicked()
{
    uncheckOthers(ui->smartWeld);
    emit smartWeldClicked();
}

void BooleanForm::on_subtract2_clicked()
{
    uncheckOthers(ui->subtract2);
    emit subtract2Clicked();
}
