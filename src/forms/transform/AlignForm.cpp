/*
 * Turns button presses into alignment and spacing requests and moves nothing itself. The
 * constructor wires the alignment buttons from one table to doAlign, while spacing, Done and
 * Cancel go through slots found by name. The choice between stock and last object is kept only in
 * the widgets.
 */
#include "forms/transform/AlignForm.h"

#include "forms/FormFields.h"
#include "forms/FormPictures.h"

#include "ui_AlignForm.h"

#include <QPushButton>

AlignForm::AlignForm(QWidget* parent) : QWidget(parent), ui(new Ui::AlignForm)
{
    // Registration lets the enum travel as a signal argument through queued connections.
    qRegisterMetaType<AlignTypes::ALIGNMENT_TYPE>();
    initFormPictures();
    ui->setupUi(this);
    setTitleFont(ui->title);

    struct Button
    {
        QPushButton* button;
        const char* picture;
        AlignTypes::ALIGNMENT_TYPE type;
    };
    // Each row ties a button to its picture and its type: "center_x" becomes
    // :/qml/images/center_x.png. A new alignment needs only its row here and its button in the ui.
    const Button buttons[] = {
        {ui->centerH, "center_x", AlignTypes::HORIZONTAL_CENTER},
        {ui->center, "center_xy", AlignTypes::ALIGN_CENTER},
        {ui->centerV, "center_y", AlignTypes::VERTICAL_CENTER},
        {ui->insideLeft, "align_left", AlignTypes::ALIGN_LEFT},
        {ui->insideTop, "align_top", AlignTypes::ALIGN_TOP},
        {ui->insideBottom, "align_bottom", AlignTypes::ALIGN_BOTTOM},
        {ui->insideRight, "align_right", AlignTypes::ALIGN_RIGHT},
        {ui->outsideLeft, "outside_left", AlignTypes::OUTSIDE_LEFT},
        {ui->outsideTop, "outside_top", AlignTypes::OUTSIDE_TOP},
        {ui->outsideBottom, "outside_bottom", AlignTypes::OUTSIDE_BOTTOM},
        {ui->outsideRight, "outside_right", AlignTypes::OUTSIDE_RIGHT},
    };
    for (const Button& b : buttons) {
        setIconButton(b.button, QStringLiteral(":/qml/images/%1.png").arg(QLatin1String(b.picture)));
        // On the press, not the click: the user sees the result while still holding the button.
        const AlignTypes::ALIGNMENT_TYPE type = b.type;
        // The type is captured by value because the table is gone once the constructor returns.
        // The stock choice is read at the press, so a later change of it counts.
        connect(b.button, &QPushButton::pressed, this,
                [this, type] { emit doAlign(type, ui->alignStock->isChecked()); });
    }
    setIconButton(ui->spaceHor, QStringLiteral(":/qml/images/space_horiz.png"));
    setIconButton(ui->spaceVertical, QStringLiteral(":/qml/images/space_vert.png"));
}

AlignForm::~AlignForm()
{
    delete ui;
}

void AlignForm::setAlignToStock(bool toStock)
{
    if (toStock)
        ui->alignStock->setChecked(true);
    else
        ui->alignToLast->setChecked(true);
}

// Disabling the other choice keeps the user from leaving stock; nothing in this class enables it
// again.
void AlignForm::forceAlignToStock()
{
    ui->alignStock->setChecked(true);
    ui->alignToLast->setEnabled(false);
}

void AlignForm::hideSpacing()
{
    ui->spaceGroup->hide();
}

void AlignForm::on_done_clicked()
{
    emit done();
}

// The first argument tells horizontal from vertical spacing; the second is false from both
// buttons.
void AlignForm::on_spaceHor_clicked()
{
    emit doSpace(true, false);
}

void AlignForm::on_spaceVertical_clicked()
{
    emit doSpace(false, false);
}

void AlignForm::on_cancel_clicked()
{
    emit cancel();
}
