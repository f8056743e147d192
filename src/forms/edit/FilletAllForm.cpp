/*
 * Lets the user set one radius and a replace flag, and sends both together whenever either is
 * edited. m_radius keeps the accepted value in millimetres, while the field shows it in the units
 * read from the document at construction.
 */
#include "forms/edit/FilletAllForm.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "forms/edit/FilletRadius.h"

#include "document/CADDoc.h"

#include "ui_FilletAllForm.h"

FilletAllForm::FilletAllForm(QWidget* parent, CADDoc* doc) : QWidget(parent), ui(new Ui::FilletAllForm)
{
    m_metric = doc->displayMM();
    ui->setupUi(this);
    setTitleFont(ui->title);
    installDimensionFilter(ui->radius, doc->expressionContext(), m_metric);
}

FilletAllForm::~FilletAllForm()
{
    delete ui;
}

void FilletAllForm::setRadius(double radiusMM)
{
    m_radius = radiusMM;
    setDimensionText(ui->radius, m_metric, -1, radiusMM);
}

bool FilletAllForm::replace() const
{
    return ui->replace->isChecked();
}

void FilletAllForm::onNumberOfNodesChanged(int count)
{
    ui->numNodes->setText(filletCountText(count, QStringLiteral("vector")));
}

// Qt emits editingFinished on Return and on loss of focus, so an unchanged radius may be sent
// again. A refused entry sends nothing and leaves m_radius as it was.
void FilletAllForm::on_radius_editingFinished()
{
    if (readFilletRadius(this, ui->radius, m_metric, m_radius))
        emit parametersUpdated(m_radius, replace());
}

void FilletAllForm::on_buttonBox_accepted()
{
    emit doneClicked(true);
}

void FilletAllForm::on_buttonBox_rejected()
{
    emit doneClicked(false);
}

// The field is not read again: a refused entry must not reach the command by this way.
void FilletAllForm::on_replace_stateChanged(int)
{
    emit parametersUpdated(m_radius, replace());
}
