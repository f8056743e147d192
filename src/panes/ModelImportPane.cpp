/*
 * Carries the parameters of an image relief between the public record and the form. The owner
 * fills the record and calls setParameters; user edits mark the pane changed, and Apply or Done in
 * the base class runs readParameters and then emitApply, which hands the pane to the owner. The 3D
 * view is switched directly on the window, without going through apply.
 */
#include "panes/ModelImportPane.h"

#include "panes/SimulationVisibility.h"

#include "canvas/CommandWindow.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "ui_ModelImportPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr double kMaxAngle = 90.0;
// The millimetre and inch limits are separate choices, not conversions: 0.001 in is 0.0254 mm,
// above the metric minimum, and 10 in is 254 mm, far below the metric maximum.
constexpr double kMinHeightMM = 0.01;
constexpr double kMaxHeightMM = 1000.0;
constexpr double kMinHeightIn = 0.001;
constexpr double kMaxHeightIn = 10.0;
constexpr double kMinXyScale = 0.001;
constexpr double kMaxXyScale = 1000.0;
constexpr double kMaxBaseHeightMM = 1000.0;
constexpr double kMaxBaseHeightIn = 10.0;

} // namespace

ModelImportPane::ModelImportPane(QWidget* parent, CommandWindow* window)
    : ModelOptionPane(parent, window), ui(new Ui::ModelImportPane)
{
    ui->setupUi(this);
    bindButtons(ui->applyButton, ui->show3dButton);
    setTitleFont(ui->title);

    setParameters();
    // Writing the record can fire the slots that setupUi connected by name, so the mark is cleared
    // after it, not before.
    clearChanged();

    // A window without a document leaves the fields without these filters; the pane itself still
    // works.
    if (CADDoc* doc = window->document()) {
        installDocNumberFilter(ui->angle, doc);
        installDocNumberFilter(ui->xyScale, doc);
        installDocDimensionFilter(ui->height, doc);
        installDocDimensionFilter(ui->baseHeight, doc);
    }
}

ModelImportPane::~ModelImportPane()
{
    delete ui;
}

void ModelImportPane::setParameters()
{
    setNumberText(ui->angle, 1, angle);
    setDimensionText(ui->height, metric, -1, height);
    setNumberText(ui->xyScale, 3, xyScale);
    setButtonChecked(ui->invert, invert);
    setButtonChecked(ui->includeAmbient, includeAmbient);
    setButtonChecked(ui->repeatAsTexture, repeatAsTexture);
    setTextIfChanged(ui->name, name);
    setComboIndex(ui->mergeType, mergeType);
    setDimensionText(ui->baseHeight, metric, -1, baseHeight);
    setUnitsLabel(ui->unitsLabel1, metric);
    setUnitsLabel(ui->unitsLabel2, metric);
}

// Stops at the first refusal, so later values stay as they were. An angle of 120 is refused
// against 0 to 90 and nothing after it is read; a bad base height, checked last, comes when all
// the others are stored.
bool ModelImportPane::readParameters()
{
    if (!readNumberInRange(this, ui->angle, angle, QStringLiteral("Angle"), false, 0.0, kMaxAngle))
        return false;
    if (!readDimensionInRange(this, ui->height, height, metric, QStringLiteral("Height"), false, kMinHeightMM,
                              kMaxHeightMM, kMinHeightIn, kMaxHeightIn))
        return false;
    if (!readNumberInRange(this, ui->xyScale, xyScale, QStringLiteral("xyScale"), false, kMinXyScale,
                           kMaxXyScale))
        return false;
    readButtonChecked(ui->invert, invert);
    readButtonChecked(ui->includeAmbient, includeAmbient);
    readButtonChecked(ui->repeatAsTexture, repeatAsTexture);
    readText(ui->name, name);
    readComboIndex(ui->mergeType, mergeType);
    // Zero is allowed here, unlike for the height above, which must reach its minimum.
    return readDimensionInRange(this, ui->baseHeight, baseHeight, metric, QStringLiteral("Base Height"),
                                false, 0.0, kMaxBaseHeightMM, 0.0, kMaxBaseHeightIn);
}

void ModelImportPane::on_show3dButton_clicked()
{
    commandWindow()->setSimulationVisible(!windowSimulationVisible(commandWindow()));
}

void ModelImportPane::on_angle_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelImportPane::on_height_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelImportPane::on_xyScale_textChanged(const QString& /*text*/)
{
    setChanged();
}

// clicked() comes from the user's action and not from setChecked(), so setParameters can write
// this box without marking the pane changed.
void ModelImportPane::on_invert_clicked()
{
    setChanged();
}

void ModelImportPane::on_includeAmbient_clicked()
{
    setChanged();
}

void ModelImportPane::on_name_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelImportPane::on_mergeType_currentIndexChanged(int /*index*/)
{
    setChanged();
}

void ModelImportPane::on_baseHeight_textChanged(const QString& /*text*/)
{
    setChanged();
}

// Unlike clicked(), stateChanged() also fires when code changes the box, so a different repeat
// state written by setParameters enables Apply.
void ModelImportPane::on_repeatAsTexture_stateChanged(int /*state*/)
{
    setChanged();
}

void ModelImportPane::emitApply()
{
    emit apply(this);
}
