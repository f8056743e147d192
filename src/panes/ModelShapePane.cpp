/*
 * Moves the parameters of a shaped relief between the public record and the form. Field slots mark
 * the pane changed, and the base class then drives readParameters and emitApply. The constructor
 * does not write the record to the fields, so the form's own values stand until the owner calls
 * setParameters. Show 3D only sends a request by signal, after applying pending edits.
 */
#include "panes/ModelShapePane.h"

#include "panes/SimulationVisibility.h"

#include "canvas/CommandWindow.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "ui_ModelShapePane.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr double kMaxAngle = 90.0;
constexpr double kMinHeightMM = 0.01;
constexpr double kMaxHeightMM = 1000.0;
constexpr double kMinHeightIn = 0.001;
constexpr double kMaxHeightIn = 10.0;
constexpr double kMaxBaseHeightMM = 1000.0;
// In inches the ceiling is 254 mm, not the 1000 mm that metric entry allows.
constexpr double kMaxBaseHeightIn = 10.0;

} // namespace

ModelShapePane::ModelShapePane(QWidget* parent, CommandWindow* window)
    : ModelOptionPane(parent, window), ui(new Ui::ModelShapePane)
{
    ui->setupUi(this);
    bindButtons(ui->applyButton, ui->show3dButton);

    // The shape the form starts with announces no change, so the dependent fields are set to match
    // it by hand.
    updateShapeFields(ui->shapeComboBox->currentIndex());
    setChanged();
    clearChanged();

    setTitleFont(ui->title);

    if (CADDoc* doc = window->document()) {
        installDocNumberFilter(ui->angle, doc);
        installDocDimensionFilter(ui->height, doc);
        installDocDimensionFilter(ui->baseHeight, doc);
    }
}

ModelShapePane::~ModelShapePane()
{
    delete ui;
}

void ModelShapePane::hideShapeParameters()
{
    ui->shapeParametersBox->hide();
}

// A shape, height limit, merge type or name that differs from the field fires its slot and enables
// Apply; an owner that wants the pane to start unchanged calls clearChanged() afterwards.
void ModelShapePane::setParameters()
{
    setComboIndex(ui->shapeComboBox, shape);
    setNumberText(ui->angle, 3, angle);
    setComboIndex(ui->heightLimit, heightLimit);
    setDimensionText(ui->height, metric, -1, height);
    setTextIfChanged(ui->name, name);
    setComboIndex(ui->mergeType, mergeType);
    setDimensionText(ui->baseHeight, metric, -1, baseHeight);
    setUnitsLabel(ui->unitsLabel1, metric);
    setUnitsLabel(ui->unitsLabel2, metric);
}

// Values are stored as they are read, so a refusal leaves the earlier ones in place: with an angle
// of 95 the new shape is already in the record, but height limit, height, name, merge type and
// base height are not.
bool ModelShapePane::readParameters()
{
    readComboIndex(ui->shapeComboBox, shape);
    // A field off screen (its group hidden, or the pane not shown) keeps its record value.
    if (ui->angle->isVisible() &&
        !readNumberInRange(this, ui->angle, angle, QStringLiteral("Angle"), false, 0.0, kMaxAngle))
        return false;
    readComboIndex(ui->heightLimit, heightLimit);
    if (ui->height->isVisible() &&
        !readDimensionInRange(this, ui->height, height, metric, QStringLiteral("Height"), false, kMinHeightMM,
                              kMaxHeightMM, kMinHeightIn, kMaxHeightIn))
        return false;
    readText(ui->name, name);
    readComboIndex(ui->mergeType, mergeType);
    // Read whether or not the field is on screen, unlike the angle and the height.
    return readDimensionInRange(this, ui->baseHeight, baseHeight, metric, QStringLiteral("Base Height"),
                                false, 0.0, kMaxBaseHeightMM, 0.0, kMaxBaseHeightIn);
}

// Flat uses neither angle nor height limit, so both are greyed out. A disabled field is still
// visible, so readParameters goes on reading and checking the angle.
void ModelShapePane::updateShapeFields(int shapeIndex)
{
    const bool shaped = shapeIndex != Flat;
    ui->angle->setEnabled(shaped);
    ui->heightLimit->setEnabled(shaped);
}

void ModelShapePane::on_show3dButton_clicked()
{
    // Taken before doApply, so the request sent below rests on the state the user saw when
    // clicking.
    const bool visible = windowSimulationVisible(commandWindow());
    // The component is brought up to date before it is shown.
    if (!visible && ui->applyButton->isEnabled())
        doApply();
    emit show3d(!visible);
}

void ModelShapePane::on_shapeComboBox_currentIndexChanged(int index)
{
    updateShapeFields(index);
    setChanged();
}

void ModelShapePane::on_angle_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelShapePane::on_heightLimit_currentIndexChanged(int /*index*/)
{
    setChanged();
}

void ModelShapePane::on_height_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelShapePane::on_name_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelShapePane::on_mergeType_currentIndexChanged(int /*index*/)
{
    setChanged();
}

void ModelShapePane::on_baseHeight_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelShapePane::emitApply()
{
    // Passes the pane itself, so the owner can take the values straight from the public record
    // that readParameters has just filled.
    emit apply(this);
}
