/*
 * Holds the corner tool's radius in millimetres and announces each accepted entry. The field is
 * converted with the units read from the document at construction, and the buttons only emit their
 * signals.
 */
#include "forms/edit/FilletForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "forms/edit/FilletRadius.h"

#include "document/CADDoc.h"

#include "ui_FilletForm.h"

FilletForm::FilletForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::FilletForm)
{
    m_metric = doc->displayMM();
    ui->setupUi(this);
    setTitleFont(ui->title);
    installDimensionFilter(ui->radius, doc->expressionContext(), m_metric);
}

FilletForm::~FilletForm()
{
    delete ui;
}

void FilletForm::setRadius(double radiusMM)
{
    m_radius = radiusMM;
    setDimensionText(ui->radius, m_metric, -1, radiusMM);
}

void FilletForm::onNumberOfNodesChanged(int count)
{
    ui->numNodes->setText(filletCountText(count, QStringLiteral("corner")));
}

// m_radius is passed by reference and changes only when the entry is accepted, so the signal never
// carries a refused value.
void FilletForm::on_radius_editingFinished()
{
    if (readFilletRadius(this, ui->radius, m_metric, m_radius))
        emit parametersUpdated(m_radius);
}

void FilletForm::on_buttonBox_accepted()
{
    emit doneClicked();
}

void FilletForm::on_buttonBox_rejected()
{
    emit cancelClicked();
}
