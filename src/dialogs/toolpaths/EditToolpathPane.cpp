/*
 * Moves a toolpath's settings between the pane's members and a generated form; it writes no
 * toolpath itself. The owner sets the members, hides what the kind does not use and calls
 * setToolpath() to fill the form. OK runs storeValues(), which checks the fields and writes them
 * back to the members, and endPane reports the outcome. Visibility is shared state: a hidden field
 * is mostly neither checked nor stored. The tool dialog and the vector prompt update the members
 * as soon as they are accepted, without waiting for OK.
 */
#include "dialogs/toolpaths/EditToolpathPane.h"

#include "dialogs/DialogRunner.h"
#include "dialogs/toolpaths/SelectionPrompt.h"
#include "dialogs/toolpaths/ToolpathEditToolDialog.h"
#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolpathLimits.h"

#include "base/require.h"

#include "ui_EditToolpathPane.h"

#include <string>

namespace {

// Offset combo rows, top to bottom, and the directions they stand for.
int directionOfIndex(int index)
{
    // Row 0 gives 1, row 1 gives -1, and the rest give 0, which includes the -1 a combo reports
    // when it has no current row.
    switch (index) {
    case 0:
        return 1;
    case 1:
        return -1;
    default:
        return 0;
    }
}

// The inverse of directionOfIndex(): 1, -1 and 0 go to rows 0, 1 and 2 and come back unchanged.
// Change the two together, or a toolpath merely opened and accepted would get another side.
int indexOfDirection(int direction)
{
    switch (direction) {
    case -1:
        return 1;
    case 0:
        return 2;
    default:
        return 0;
    }
}

} // namespace

EditToolpathPane::EditToolpathPane(QWidget* parent, CADDoc* doc)
    : QWidget(parent), ui(new Ui::EditToolpathPane), m_doc(doc)
{
    VX_REQUIRE(doc != nullptr, "the toolpath pane needs a document");
    ui->setupUi(this);
    setTitleFont(ui->titleLabel);

    const ExpressionContextConstPtr context = doc->expressionContext();
    // Taken from the document once, for the input filters, while filling and reading the fields go
    // by the metric member. The two have to name the same unit.
    const bool displayMM = doc->displayMM();
    for (QLineEdit* edit :
         {ui->startDepth, ui->maxDepth, ui->stockToLeave, ui->stepover, ui->minOverlap, ui->maxOverlap,
          ui->minLength, ui->maxLength, ui->tabHeight, ui->tabWidth, ui->restDiameter_})
        installDimensionFilter(edit, context, displayMM);
    for (QLineEdit* edit : {ui->angle, ui->stepoverVariation, ui->rampAngle})
        installNumberFilter(edit, context);

    // Only the kinds that ask for them offer ramping and the cut direction.
    ui->rampBox->hide();
    ui->directionLabel_->hide();
    ui->direction_->hide();
}

EditToolpathPane::~EditToolpathPane()
{
    // Frees only the struct of pointers; the widgets belong to the pane and are destroyed with it.
    delete ui;
}

void EditToolpathPane::setTitle(const QString& title)
{
    ui->titleLabel->setText(title);
    setTitleFont(ui->titleLabel);
}

void EditToolpathPane::showRamp()
{
    ui->rampBox->show();
}

void EditToolpathPane::showDirection()
{
    ui->directionLabel_->show();
    ui->direction_->show();
}

void EditToolpathPane::hideRest()
{
    ui->restBox->hide();
}

void EditToolpathPane::hideTabs()
{
    ui->tabGroupBox->hide();
}

void EditToolpathPane::hideAngle()
{
    ui->angle->hide();
    ui->angleLabel->hide();
}

void EditToolpathPane::hideStockToLeave()
{
    ui->stockToLeave->hide();
    ui->stockToLeaveLabel->hide();
    ui->stockToleaveUnits->hide();
}

// Hiding the group also hides its depth fields from shown(), so storeValues() skips their range
// checks and the comparison of the two depths.
void EditToolpathPane::hideDepth()
{
    ui->depthGroupBox->hide();
}

void EditToolpathPane::hideOffset()
{
    ui->offsetLabel->hide();
    ui->offsetCombo->hide();
    // More than a note about visibility: storeValues() picks the stock to leave limits by it, and
    // the fields that depend on an offset side are no longer switched on and off.
    offsetHidden = true;
}

// Each field goes together with its label and units, and storeValues() then leaves the members
// behind them as they are. The stepover is among them, but the tool dialog can still change it.
void EditToolpathPane::hideTextureFields()
{
    const QList<QWidget*> rows{ui->stepover,          ui->stepoverLabel,          ui->stepoverUnits,
                               ui->stepoverVariation, ui->stepoverVariationLabel, ui->stepoverVariationUnits,
                               ui->minLength,         ui->minLengthLabel,         ui->minLengthUnits,
                               ui->maxLength,         ui->maxLengthLabel,         ui->maxLengthUnits,
                               ui->minOverlap,        ui->minOverlapLabel,        ui->minOverlapUnits,
                               ui->maxOverlap,        ui->maxOverlapLabel,        ui->maxOverlapUnits};
    for (QWidget* widget : rows)
        widget->hide();
}

void EditToolpathPane::hideToolpathSettings()
{
    ui->groupToolpathSettings->hide();
}

// Decides which fields storeValues() reads, so the hide methods also switch off validation. A
// widget inside a hidden group counts as hidden too.
bool EditToolpathPane::shown(const QWidget* widget) const
{
    // Relative to the pane, not its window: a pane not yet docked or shown still checks its fields.
    return widget->isVisibleTo(this);
}

// Disabled is not hidden: storeValues() still checks and stores the stock to leave and the
// direction while they are greyed out.
void EditToolpathPane::enableOffsetDependents(bool enabled)
{
    ui->directionLabel_->setEnabled(enabled);
    ui->direction_->setEnabled(enabled);
    ui->stockToLeaveLabel->setEnabled(enabled);
    ui->stockToLeave->setEnabled(enabled);
}

// Fills the form from the members, the opposite way to storeValues(). The members, metric above
// all, must be set before the call, and calling it again replaces whatever has been typed.
void EditToolpathPane::setToolpath()
{
    for (QLabel* units :
         {ui->units1, ui->units2, ui->stockToleaveUnits, ui->minLengthUnits, ui->maxLengthUnits,
          ui->stepoverUnits, ui->widthUnits, ui->heightUnits, ui->restUnits})
        setUnitsLabel(units, metric);

    ui->name->setText(name);
    ui->toolDescription->setText(toolSettings.tool.description());

    setExpressionText(ui->startDepth, toolSettings.start_depth, metric);
    setExpressionText(ui->maxDepth, toolSettings.end_depth, metric);
    setDimensionText(ui->stockToLeave, metric, -1, toolSettings.stock_to_leave);
    setNumberText(ui->angle, 1, toolSettings.angle);
    setDimensionText(ui->stepover, metric, -1, toolSettings.stepover);
    setNumberText(ui->stepoverVariation, 0, stepoverVariation);
    setNumberText(ui->minOverlap, 0, minOverlap);
    setNumberText(ui->maxOverlap, 0, maxOverlap);
    setDimensionText(ui->minLength, metric, -1, minLength);
    setDimensionText(ui->maxLength, metric, -1, maxLength);
    setDimensionText(ui->tabHeight, metric, -1, tabHeight);
    setDimensionText(ui->tabWidth, metric, -1, tabWidth);
    setDimensionText(ui->restDiameter_, metric, -1, restDiameter);
    ui->ignoreTabs->setChecked(ignoreTabs);
    ui->restBox->setChecked(restEnabled);
    ui->rampBox->setChecked(toolSettings.enable_ramping);
    setNumberText(ui->rampAngle, 1, toolSettings.ramp_angle);

    // With signals: a change of row runs the combo's slot as the user's choice would.
    ui->offsetCombo->setCurrentIndex(indexOfDirection(offsetDirection));
    // The combo signals only a real change of row. When the wanted row is already current its slot
    // does not run, so the dependent fields are set here as well.
    if (!offsetHidden)
        enableOffsetDependents(offsetDirection != 0);
    ui->direction_->setCurrentIndex(climb ? 0 : 1);

    setVectorText();
}

// Reads the form into the members and returns false at the first refusal, which has the pane stay
// open. Fields accepted before that point are already stored and are simply read again on the next
// OK. Hidden fields keep the value their member had.
bool EditToolpathPane::storeValues()
{
    using namespace toolpathlimits;
    // Each value is read aside and stored only once accepted: a refused field keeps its member.
    auto length = [this](QLineEdit* edit, const QString& label, double& member, const LengthLimit& limit) {
        double value = member;
        if (!readDimensionInRange(this, edit, value, metric, label, limit))
            return false;
        member = value;
        return true;
    };
    auto number = [this](QLineEdit* edit, const QString& label, double& member, double min, double max) {
        double value = member;
        if (!readNumberInRange(this, edit, value, label, false, min, max))
            return false;
        member = value;
        return true;
    };
    const std::shared_ptr<ExpressionContext> context = m_doc->expressionContext();
    auto depth = [this, &context](QLineEdit* edit, const QString& label, Parameter& member) {
        Parameter value = member;
        if (!readExpressionDimensionInRange(this, edit, context, value, label, false, 0.0, 1000.0, 0.0, 30.0))
            return false;
        member = value;
        return true;
    };

    if (shown(ui->restBox)) {
        restEnabled = ui->restBox->isChecked();
        // The diameter matters only while the box is checked. Unchecked, whatever the field shows
        // is ignored and the stored diameter survives; the ramp angle below works the same way.
        if (restEnabled &&
            !length(ui->restDiameter_, QStringLiteral("Rest Diameter"), restDiameter, kRestDiameter))
            return false;
    }
    if (shown(ui->rampBox)) {
        toolSettings.enable_ramping = ui->rampBox->isChecked();
        if (toolSettings.enable_ramping && !number(ui->rampAngle, QStringLiteral("Ramp Angle"),
                                                   toolSettings.ramp_angle, kRampAngle.low, kRampAngle.high))
            return false;
    }
    if (shown(ui->stepoverVariation) &&
        !number(ui->stepoverVariation, QStringLiteral("Stepover Variation"), stepoverVariation,
                kStepoverVariation.low, kStepoverVariation.high))
        return false;
    if (shown(ui->minOverlap) &&
        !number(ui->minOverlap, QStringLiteral("Min Overlap"), minOverlap, kOverlap.low, kOverlap.high))
        return false;
    if (shown(ui->maxOverlap) &&
        !number(ui->maxOverlap, QStringLiteral("Max Overlap"), maxOverlap, kOverlap.low, kOverlap.high))
        return false;
    if (shown(ui->minLength) &&
        !length(ui->minLength, QStringLiteral("Min Length"), minLength, kTextureLength))
        return false;
    if (shown(ui->maxLength) &&
        !length(ui->maxLength, QStringLiteral("Max Length"), maxLength, kTextureLength))
        return false;
    if (shown(ui->stepover) &&
        !length(ui->stepover, QStringLiteral("Stepover"), toolSettings.stepover, kStepover))
        return false;
    // Without an offset side (the 3D kinds) stock to leave cannot be negative.
    if (shown(ui->stockToLeave)) {
        const bool ok = offsetHidden ? length(ui->stockToLeave, QStringLiteral("Stock to Leave"),
                                              toolSettings.stock_to_leave, kStockToLeave3D)
                                     : length(ui->stockToLeave, QStringLiteral("Stock To Leave"),
                                              toolSettings.stock_to_leave, kStockToLeave);
        if (!ok)
            return false;
    }
    if (shown(ui->tabGroupBox)) {
        ignoreTabs = ui->ignoreTabs->isChecked();
        // With tabs ignored their sizes are not checked, so a bad text there cannot block OK.
        if (!ignoreTabs && (!length(ui->tabWidth, tr("Tab Width"), tabWidth, kTabSize) ||
                            !length(ui->tabHeight, tr("Tab Height"), tabHeight, kTabSize)))
            return false;
    }
    if (shown(ui->depthGroupBox) && (!depth(ui->startDepth, tr("Start Depth"), toolSettings.start_depth) ||
                                     !depth(ui->maxDepth, tr("Max Depth"), toolSettings.end_depth)))
        return false;
    // A depth may be an expression, so the two can be compared only once evaluated, after each has
    // passed its own range. A start of 5 with a maximum of 3 is refused, and the focus goes to the
    // maximum with its text selected, ready to be typed over.
    if (shown(ui->startDepth) && shown(ui->maxDepth)) {
        // Copies: evaluating writes into a parameter.
        Parameter start = toolSettings.start_depth;
        Parameter end = toolSettings.end_depth;
        bool startOk = true;
        bool endOk = true;
        std::string error;
        const double startValue = start.toValue(context, startOk, error);
        const double endValue = end.toValue(context, endOk, error);
        if (startValue > endValue) {
            showError(this, tr("Max Depth must be greater than Start Depth"));
            ui->maxDepth->setFocus(Qt::OtherFocusReason);
            ui->maxDepth->selectAll();
            return false;
        }
    }
    readText(ui->name, name);
    if (shown(ui->angle) &&
        !number(ui->angle, QStringLiteral("Angle"), toolSettings.angle, kAngle.low, kAngle.high))
        return false;
    // Read even when the combo is hidden. That is harmless to the member, because setToolpath()
    // selected the row for its direction and the mapping gives the same direction back.
    offsetDirection = directionOfIndex(ui->offsetCombo->currentIndex());
    if (shown(ui->direction_))
        climb = ui->direction_->currentIndex() == 0;
    return true;
}

// Opens the tool dialog on the members, not on the texts in the form. The toolDialog flags tailor
// it to the kind of toolpath and have to be applied before it runs.
void EditToolpathPane::on_editToolButton_clicked()
{
    ToolpathEditToolDialog dialog(this, m_doc, toolSettings.tool, toolSettings.speeds, metric,
                                  toolSettings.stepover, toolSettings.stepdown, toolDialogZeroRpm);
    if (!toolDialogDepthPerPass)
        dialog.hideDepthPerPass();
    if (!toolDialogStepover)
        dialog.hideStepover();
    if (toolDialogVeeOnly)
        dialog.requireVeeCutter();
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted)
        return;
    // Goes straight into the members. The stepdown has no field in this pane, so this is the one
    // place here where it changes.
    dialog.getValues(toolSettings.tool, toolSettings.speeds, toolSettings.stepover, toolSettings.stepdown);
    ui->toolDescription->setText(toolSettings.tool.description());
    // Without this the field would keep the old stepover, and a shown field would write it back
    // over the new one on OK.
    setDimensionText(ui->stepover, metric, -1, toolSettings.stepover);
}

void EditToolpathPane::on_okButton_clicked()
{
    if (!storeValues())
        return;
    // Set before the signal, so that a slot called directly by endPane already finds the result.
    accepted = 1;
    emit endPane(1);
}

void EditToolpathPane::on_cancelButton_clicked()
{
    // Nothing is rolled back: values stored by a refused OK, the tool dialog or the vector prompt
    // stay in the members. The receiver has to go by the 0 and leave them unused.
    accepted = 0;
    emit endPane(0);
}

void EditToolpathPane::on_useStockTopLink_linkActivated(const QString&)
{
    // Changes only the text, replacing any expression typed there with a plain number; the start
    // depth itself follows on OK. The link for the stock bottom does the same for the maximum
    // depth.
    setDimensionText(ui->startDepth, metric, -1, stockTop);
}

void EditToolpathPane::on_useStockBottomLink_linkActivated(const QString&)
{
    setDimensionText(ui->maxDepth, metric, -1, stockBottom);
}

void EditToolpathPane::on_offsetCombo_currentIndexChanged(int index)
{
    // Stored at once rather than on OK, so that listeners to the signal and the pane agree on the
    // side. Choosing row 2 gives 0 and disables the stock to leave and direction; rows 0 and 1
    // enable them again.
    offsetDirection = directionOfIndex(index);
    if (!offsetHidden)
        enableOffsetDependents(offsetDirection != 0);
    emit offsetDirectionChanged(offsetDirection);
}

void EditToolpathPane::on_changeVectors_clicked()
{
    // The prompt works on a local selection, so cancelling it leaves the ids, the layers and the
    // flag as they were.
    ToolpathSelection selection{elementIds, layerIds};
    if (!promptForToolpathSelection(this, m_doc, selection, false))
        return;
    elementIds = selection.elementIds;
    layerIds = selection.layerNames;
    vectorsChanged = true;
    setVectorText();
}

void EditToolpathPane::setVectorText()
{
    setVectorSelectionText(ui->vectorLabel, m_doc, ToolpathSelection{elementIds, layerIds});
    // The button looks up elements by id only, so it is offered only while no layers are chosen.
    ui->selectCurrent->setVisible(layerIds.isEmpty());
}

void EditToolpathPane::on_selectCurrent_clicked()
{
    // When none of the ids yields an element, the document's current selection is left alone
    // instead of being cleared.
    const CADDoc::ElementList found = m_doc->elementsByIds(elementIds);
    if (!found.isEmpty())
        m_doc->setSelectedElements(found);
}
