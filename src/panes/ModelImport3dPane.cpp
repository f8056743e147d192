/*
 * Moves the parameters of a mesh relief between the public record and the form, and tells the
 * owner when to act on them. Edits mark the pane changed through the slots; Apply in the base
 * class then calls readParameters and, if that succeeds, emitApply. A new orientation skips the
 * wait and applies from its own slot, also when setParameters causes it. The two scale buttons
 * change no field here: they raise signals that the owner answers with new record values.
 */
#include "panes/ModelImport3dPane.h"

#include "panes/LinkLabel.h"
#include "panes/SimulationVisibility.h"

#include "canvas/CommandWindow.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "widgets/DialogRunner.h"
#include "widgets/HelpDialog.h"

#include "ui_ModelImport3dPane.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace {

constexpr double kMaxAngle = 360.0;
constexpr double kMinXyScale = 0.001;
constexpr double kMaxXyScale = 1000.0;
constexpr double kMaxBaseHeightMM = 1000.0;
// Not a conversion of the metric limit: 30 in is 762 mm, so inch entry stops sooner than the 1000
// mm of metric entry.
constexpr double kMaxBaseHeightIn = 30.0;

} // namespace

ModelImport3dPane::ModelImport3dPane(QWidget* parent, CommandWindow* window)
    : ModelOptionPane(parent, window), ui(new Ui::ModelImport3dPane)
{
    ui->setupUi(this);
    bindButtons(ui->applyButton, ui->show3dButton);
    setTitleFont(ui->title);

    setParameters();
    // The on_... slots are live once setupUi returns, so setParameters may have marked the pane
    // changed; this undoes it.
    clearChanged();

    if (CADDoc* doc = window->document()) {
        installDocNumberFilter(ui->angle, doc);
        installDocNumberFilter(ui->xyScale, doc);
        installDocNumberFilter(ui->zScale, doc);
        installDocDimensionFilter(ui->baseHeight, doc);
    }

    // On the press: the owner measures the selection while the button is still down.
    connect(ui->scaleButton, &QPushButton::pressed, this, &ModelImport3dPane::fitToSelection);
    connect(ui->scaleHeight, &QPushButton::pressed, this, &ModelImport3dPane::setHeight);
    // There is no on_zScale_textChanged slot for setupUi to find by name, so this field is
    // connected by hand.
    connect(ui->zScale, &QLineEdit::textChanged, this, &ModelImport3dPane::setChanged);
    makeLinkLabel(ui->moreInfoStl_, [this] { showHelp(); });
    orientation = Top;
}

ModelImport3dPane::~ModelImport3dPane()
{
    // Frees only the struct of pointers; the widgets are children of the pane and go with the
    // QWidget destructor.
    delete ui;
}

void ModelImport3dPane::showHelp()
{
    auto* dialog = new HelpDialog(this, QString::fromLatin1(kHelpPage));
    dialogrunner::runModal(dialog);
    // The dialog is a child of the pane, so without this one more would pile up at each opening
    // until the pane goes.
    dialog->deleteLater();
}

// Hides the choice but does not disable it: readParameters still reads the combo box, which keeps
// the orientation setParameters put there.
void ModelImport3dPane::hideOrientation()
{
    ui->orientation->hide();
    ui->orientationLabel->hide();
}

void ModelImport3dPane::setParameters()
{
    setNumberText(ui->angle, 1, angle);
    setNumberText(ui->xyScale, 3, xyScale);
    setNumberText(ui->zScale, 3, zScale);
    setTextIfChanged(ui->name, name);
    setComboIndex(ui->mergeType, mergeType);
    setDimensionText(ui->baseHeight, metric, -1, baseHeight);
    setUnitsLabel(ui->unitsLabel2, metric);
    // Last: a new orientation applies at once and reads every field, which must show this record
    // by then, or the read would put the old field values back into it.
    setComboIndex(ui->orientation, orientation);
}

// A refusal leaves the record partly updated. If the Z scale does not evaluate, angle, xyScale and
// orientation are already new, while name, merge type and base height are still the old ones.
bool ModelImport3dPane::readParameters()
{
    if (!readNumberInRange(this, ui->angle, angle, QStringLiteral("Angle"), false, -kMaxAngle, kMaxAngle))
        return false;
    if (!readNumberInRange(this, ui->xyScale, xyScale, QStringLiteral("xyScale"), false, kMinXyScale,
                           kMaxXyScale))
        return false;
    readComboIndex(ui->orientation, orientation);
    // No bounds of its own: only a text that does not evaluate is refused.
    if (!readNumberInRange(this, ui->zScale, zScale, QStringLiteral("zScale"), false,
                           std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()))
        return false;
    readText(ui->name, name);
    readComboIndex(ui->mergeType, mergeType);
    return readDimensionInRange(this, ui->baseHeight, baseHeight, metric, QStringLiteral("Base Height"),
                                false, -kMaxBaseHeightMM, kMaxBaseHeightMM, -kMaxBaseHeightIn,
                                kMaxBaseHeightIn);
}

void ModelImport3dPane::on_show3dButton_clicked()
{
    commandWindow()->setSimulationVisible(!windowSimulationVisible(commandWindow()));
}

void ModelImport3dPane::on_angle_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelImport3dPane::on_xyScale_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelImport3dPane::on_name_textChanged(const QString& /*text*/)
{
    setChanged();
}

void ModelImport3dPane::on_mergeType_currentIndexChanged(int /*index*/)
{
    setChanged();
}

void ModelImport3dPane::on_baseHeight_textChanged(const QString& /*text*/)
{
    setChanged();
}

// doApply clears the mark again, so a change of orientation leaves nothing for Done to apply.
void ModelImport3dPane::on_orientation_currentIndexChanged(int /*index*/)
{
    setChanged();
    doApply();
}

void ModelImport3dPane::emitApply()
{
    emit apply(this);
}
