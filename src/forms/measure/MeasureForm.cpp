/*
 * Shows the span between a fixed first point and the moving cursor. Both setters end in the
 * QPointF form of setPoint2, which formats the texts; the units are fixed at construction.
 */
#include "forms/measure/MeasureForm.h"

#include "forms/FormFields.h"
#include "forms/measure/MeasureReadout.h"
#include "forms/measure/SpanReadout.h"

#include "ui_MeasureForm.h"

MeasureForm::MeasureForm(QWidget* parent, bool metric)
    : QWidget(parent), ui(new Ui::MeasureForm), m_metric(metric)
{
    ui->setupUi(this);
    setTitleFont(ui->title);
    for (QLabel* name : {ui->label, ui->label2, ui->label3, ui->label4, ui->label5, ui->label6})
        name->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // With neither point known all six texts are the same "--", so one of them serves every label.
    const MeasureReadout blank = measureReadout(std::nullopt, std::nullopt, m_metric);
    for (QLabel* value : {ui->point, ui->cursor, ui->distance, ui->angle, ui->distX, ui->distY})
        value->setText(blank.point);
    ui->units->setText(m_metric ? QStringLiteral("All units are MM") : QStringLiteral("All units are inch"));
}

MeasureForm::~MeasureForm()
{
    delete ui;
}

void MeasureForm::setPoint1(double x, double y)
{
    setPoint1(QPointF(x, y));
}

// m_first is stored before setPoint2 runs, because that call subtracts it from the same point to
// get the zero distances.
void MeasureForm::setPoint1(const QPointF& point)
{
    m_first = point;
    ui->point->setText(measurePointText(point, m_metric));
    setPoint2(point);
}

void MeasureForm::setPoint2(double x, double y)
{
    setPoint2(QPointF(x, y));
}

// Runs on every pointer move: only the cursor and the distances are formatted.
void MeasureForm::setPoint2(const QPointF& point)
{
    m_second = point;
    ui->cursor->setText(measurePointText(point, m_metric));
    // Until a first point exists the distance labels keep their "--". After it, first (10, 20) and
    // cursor (13, 24) give 3 and 4, hence 5.000 in mm.
    if (!m_first)
        return;
    const SpanReadout r = spanReadout(point.x() - m_first->x(), point.y() - m_first->y(), m_metric);
    ui->distance->setText(r.length);
    ui->angle->setText(r.angle);
    ui->distX->setText(r.distX);
    ui->distY->setText(r.distY);
}

void MeasureForm::on_pushButton_clicked()
{
    emit done();
}
