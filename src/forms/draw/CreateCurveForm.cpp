/*
 * Shows which click comes next and, on request, the read-out of a span. showSpan hands the
 * difference of the two points to spanReadout, which returns the texts for the form's units, and
 * writes them to four labels; hideSpan hides the box again.
 */
#include "forms/draw/CreateCurveForm.h"

#include "forms/FormFields.h"
#include "forms/measure/SpanReadout.h"

#include "ui_CreateCurveForm.h"

#include <QSignalBlocker>

namespace {

void writeBlocked(QLabel* label, const QString& text)
{
    const QSignalBlocker blocker(label);
    label->setText(text);
}

} // namespace

CreateCurveForm::CreateCurveForm(QWidget* parent, bool metric)
    : QWidget(parent), ui(new Ui::CreateCurveForm), metric(metric)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
    for (QLabel* name : {ui->label1, ui->label2, ui->label3, ui->label4})
        name->setStyleSheet(QStringLiteral("font-weight: bold;"));
}

CreateCurveForm::~CreateCurveForm()
{
    delete ui;
}

void CreateCurveForm::setTitle(const QString& title)
{
    ui->title->setText(title);
}

void CreateCurveForm::setStep(int points)
{
    ui->clickOneLabel->setEnabled(points == 0);
    ui->clickTwoLabel->setEnabled(points == 1);
    // Stays enabled however many points follow, since further points fall under the same hint.
    ui->clickThreeLabel->setEnabled(points >= 2);
}

void CreateCurveForm::hideSpan()
{
    ui->spanBox->hide();
}

void CreateCurveForm::showSpan(double x1, double y1, double x2, double y2)
{
    ui->spanBox->show();
    // Signed, end minus start: from (10, 5) to (40, 25) passes 30 and 20, the reverse -30 and -20.
    const SpanReadout r = spanReadout(x2 - x1, y2 - y1, metric);
    writeBlocked(ui->length, r.length);
    writeBlocked(ui->distx, r.distX);
    writeBlocked(ui->disty, r.distY);
    writeBlocked(ui->angle, r.angle);
}

void CreateCurveForm::on_done_clicked()
{
    emit doneClicked();
}
