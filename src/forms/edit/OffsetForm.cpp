/*
 * Binds the distance, direction and units widgets to members through link objects. loadData shows
 * the members, and Apply validates all links before it emits apply().
 */
#include "forms/edit/OffsetForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "document/CADDoc.h"

#include "ui_OffsetForm.h"

#include <memory>

OffsetForm::OffsetForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::OffsetForm)
{
    metric = doc->displayMM();
    ui->setupUi(this);
    setTitleFont(ui->title);
    // The links are given the addresses of members, so those members must stay in place while the
    // links are used.
    fields.add(std::make_shared<LineEditDimensionLink>(ui->distance, &offsetDistance, &metric,
                                                       QStringLiteral("Distance"), 0.0, 1000.0, 0.0, 100.0));
    fields.add(std::make_shared<ComboBoxLink>(ui->direction, &offsetDirection));
    fields.add(std::make_shared<StaticUnitsLink>(ui->units, &metric));
    installDimensionFilter(ui->distance, doc->expressionContext(), doc->displayMM());
}

OffsetForm::~OffsetForm()
{
    delete ui;
}

void OffsetForm::loadData()
{
    fields.loadAll();
}

void OffsetForm::setChanged()
{
    changed = true;
    ui->apply->setEnabled(true);
}

void OffsetForm::setNotChanged()
{
    changed = false;
    ui->apply->setEnabled(false);
}

// A failed validation returns before the signal, leaving the changed flag and the button as they
// were.
void OffsetForm::on_apply_clicked()
{
    if (!fields.validateAll())
        return;
    emit apply(this);
    changed = false;
    ui->apply->setEnabled(false);
}

// Ends without validating or applying, so edits not yet applied are not sent.
void OffsetForm::on_cancel_clicked()
{
    emit done();
}
