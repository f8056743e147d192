#include "forms/BackgroundForm.h"

#include "forms/EvaluateExpression.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "document/CADDoc.h"

#include "ui_BackgroundForm.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace {

// A field holding an expression becomes its value; a plain number, with a point or a comma, stays
// as typed, so a value that is clamped before sending still shows what the user entered.
void evaluateUnlessNumber(QLineEdit* edit)
{
    bool plain = false;
    QString text = edit->text().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&plain);
    if (plain)
        return;
    EvaluateExpression evaluate;
    QCoreApplication::sendEvent(edit, &evaluate);
}

} // namespace

BackgroundForm::BackgroundForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::BackgroundForm)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
    fields.add(std::make_shared<LineEditLink>(ui->scale, &scaleValue, QStringLiteral("Scale"), kMinScale,
                                              kMaxScale));
    fields.add(std::make_shared<LineEditLink>(ui->opacity, &opacityValue, QStringLiteral("Opacity"),
                                              kMinOpacity, kMaxOpacity));
    fields.add(std::make_shared<CheckBoxLink>(ui->show, &showImage));
    installNumberFilter(ui->scale, doc->expressionContext());
    installNumberFilter(ui->opacity, doc->expressionContext());
}

BackgroundForm::~BackgroundForm()
{
    delete ui;
}

void BackgroundForm::loadData()
{
    fields.loadAll();
}

void BackgroundForm::applyFields()
{
    evaluateUnlessNumber(ui->scale);
    evaluateUnlessNumber(ui->opacity);
    fields.storeAll();
    // Clamped for the document only; the fields keep what was typed.
    scaleValue = std::min(kMaxScale, std::max(kMinScale, scaleValue));
    opacityValue = std::min(kMaxOpacity, std::max(kMinOpacity, opacityValue));
    emit updateParams(scaleValue, opacityValue, showImage);
}

void BackgroundForm::on_load_clicked()
{
    emit load();
}

void BackgroundForm::on_scale_editingFinished()
{
    applyFields();
}

void BackgroundForm::on_opacity_editingFinished()
{
    applyFields();
}

void BackgroundForm::on_show_clicked()
{
    applyFields();
}

void BackgroundForm::on_done_clicked()
{
    emit done();
}
