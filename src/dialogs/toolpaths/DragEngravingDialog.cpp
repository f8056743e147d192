/*
 * Builds the engraving form in code, fills it from a copy of the toolpath's settings and carries
 * an accepted form back. While it is open the field texts, the settings block and the selection
 * are separate states. The tool dialog writes into the block and refreshes the fields it affects,
 * the vector buttons work on the selection, and done() reads the fields into the block before the
 * toolpath sees anything. The constructor's order matters: widgets are named and filled first,
 * signals are connected afterwards, so filling the form runs no slot.
 */
#include "dialogs/toolpaths/DragEngravingDialog.h"

#include "dialogs/DialogRunner.h"
#include "dialogs/toolpaths/ToolpathEditToolDialog.h"
#include "dialogs/toolpaths/ToolpathVectors.h"
#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "base/require.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Each length limit is given once per unit, and the inch values are round numbers rather than
// conversions: 8 in is 203.2 mm against the 200 mm here, and 4 in is 101.6 mm against 100. Only
// the smallest stepover is the same length in both, 0.001 in being 0.0254 mm.
constexpr double kMaxDepthMM = 200.0;
constexpr double kMaxDepthIn = 8.0;
constexpr double kMinFillStepoverMM = 0.0254;
constexpr double kMaxFillStepoverMM = 100.0;
constexpr double kMinFillStepoverIn = 0.001;
constexpr double kMaxFillStepoverIn = 4.0;
// Used with both signs, so the bounds for the fill angle are -180 and 180.
constexpr double kMaxAngle = 180.0;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// For the numeric fields, which are right aligned. The name field is created directly instead and
// keeps the default alignment of text.
QLineEdit* makeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

QCheckBox* makeCheck(QWidget* parent, const char* name)
{
    auto* check = new QCheckBox(parent);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

// Fills column 0 of a grid and takes the spare width, which pushes the labels and fields to the
// right. The layout owns the item once addItem() has taken it.
QSpacerItem* leftSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

DragEngravingDialog::DragEngravingDialog(QWidget* parent, CADDoc* doc, EngraveToolpath* toolpath)
    : QDialog(parent), m_toolpath(toolpath), m_doc(doc)
{
    // Must come before the first use of either pointer; the initializer list above only stores
    // them.
    VX_REQUIRE(doc != nullptr && toolpath != nullptr, "the engraving dialog needs its document and toolpath");
    setWindowTitle(tr("Engraving"));
    m_metric = doc->displayMM();
    auto* column = new QVBoxLayout(this);

    auto* toolGroup = new QGroupBox(tr("Tool"), this);
    toolGroup->setObjectName(QStringLiteral("groupBox"));
    auto* toolRow = new QHBoxLayout(toolGroup);
    m_toolLabel = makeLabel(toolGroup, "toolLabel", QString());
    auto* editTool = new QPushButton(tr("Edit..."), toolGroup);
    // The object name is the wiring for this button and the two vector buttons:
    // connectSlotsByName() pairs "editToolpath" with on_editToolpath_clicked(). Renaming only one
    // side leaves the button without effect.
    editTool->setObjectName(QStringLiteral("editToolpath"));
    toolRow->addWidget(m_toolLabel, 1);
    toolRow->addWidget(editTool, 0, Qt::AlignRight);
    column->addWidget(toolGroup);

    auto* contourBox = new QGroupBox(tr("Contours"), this);
    contourBox->setObjectName(QStringLiteral("contourBox"));
    auto* contourColumn = new QVBoxLayout(contourBox);
    m_contourLabel = makeLabel(contourBox, "contourLabel", QString());
    auto* replace = new QPushButton(tr("Change Vectors"), contourBox);
    replace->setObjectName(QStringLiteral("replaceContours"));
    m_selectCurrent = new QPushButton(tr("Select Current Vectors"), contourBox);
    m_selectCurrent->setObjectName(QStringLiteral("selectCurrent"));
    contourColumn->addWidget(m_contourLabel, 0, Qt::AlignHCenter);
    contourColumn->addWidget(replace, 0, Qt::AlignHCenter);
    contourColumn->addWidget(m_selectCurrent, 0, Qt::AlignHCenter);
    column->addWidget(contourBox);

    auto* depths = new QGroupBox(tr("Depths"), this);
    depths->setObjectName(QStringLiteral("groupBox_3"));
    auto* depthGrid = new QGridLayout(depths);
    depthGrid->setObjectName(QStringLiteral("gridLayout"));
    auto* picture = makeLabel(depths, "label_2", QStringLiteral("<img src=\":/qml/images/cutdepth3.png\"/>"));
    picture->setTextFormat(Qt::RichText);
    depthGrid->addWidget(picture, 0, 0, 2, 1, Qt::AlignLeft);
    depthGrid->addWidget(makeLabel(depths, "label", tr("Start Depth (S)")), 0, 1);
    m_startDepth = makeEdit(depths, "startDepth");
    depthGrid->addWidget(m_startDepth, 0, 2);
    auto* units1 = makeLabel(depths, "units1", QString());
    depthGrid->addWidget(units1, 0, 3);
    depthGrid->addWidget(makeLabel(depths, "label_3", tr("Cut Depth (D)")), 1, 1);
    m_cutDepth = makeEdit(depths, "cutDepth");
    depthGrid->addWidget(m_cutDepth, 1, 2);
    auto* units2 = makeLabel(depths, "units2", QString());
    depthGrid->addWidget(units2, 1, 3);
    column->addWidget(depths);

    auto* fill = new QGroupBox(tr("Fill Parameters"), this);
    fill->setObjectName(QStringLiteral("groupBox_4"));
    auto* fillGrid = new QGridLayout(fill);
    fillGrid->setObjectName(QStringLiteral("gridLayout_3"));
    fillGrid->addItem(leftSpacer(), 0, 0, 4, 1);
    fillGrid->addWidget(makeLabel(fill, "label_7", tr("Enable Fill")), 0, 1);
    m_enableFill = makeCheck(fill, "enableFill");
    fillGrid->addWidget(m_enableFill, 0, 2);
    fillGrid->addWidget(makeLabel(fill, "label_8", tr("Fill Stepover")), 1, 1);
    m_fillStepover = makeEdit(fill, "fillStepover");
    fillGrid->addWidget(m_fillStepover, 1, 2);
    auto* units4 = makeLabel(fill, "units4", QString());
    fillGrid->addWidget(units4, 1, 3, Qt::AlignLeft);
    fillGrid->addWidget(makeLabel(fill, "label_10", tr("Angle")), 2, 1);
    m_angle = makeEdit(fill, "angle");
    fillGrid->addWidget(m_angle, 2, 2);
    fillGrid->addWidget(makeLabel(fill, "label_9", tr("Fill Style")), 3, 1);
    m_fillType = new QComboBox(fill);
    m_fillType->setObjectName(QStringLiteral("fillType"));
    // The row number itself is the stored fill type: 0 is Linear, 1 Crosshatch, 2 Vertical Mirror.
    // Reordering or inserting rows would change the meaning of the values toolpaths already hold.
    m_fillType->addItems({tr("Linear"), tr("Crosshatch"), tr("Vertical Mirror")});
    fillGrid->addWidget(m_fillType, 3, 2, Qt::AlignRight);
    column->addWidget(fill);

    auto* rest = new QGroupBox(this);
    rest->setObjectName(QStringLiteral("groupBox_5"));
    auto* restGrid = new QGridLayout(rest);
    restGrid->setObjectName(QStringLiteral("gridLayout_4"));
    restGrid->addItem(leftSpacer(), 0, 0, 2, 1);
    restGrid->addWidget(makeLabel(rest, "label_12", tr("Cut Both Ways")), 0, 1);
    m_bothWays = makeCheck(rest, "bothWays");
    restGrid->addWidget(m_bothWays, 0, 2, Qt::AlignLeft);
    restGrid->addWidget(makeLabel(rest, "label_11", tr("Name")), 1, 1);
    m_name = new QLineEdit(rest);
    m_name->setObjectName(QStringLiteral("name"));
    restGrid->addWidget(m_name, 1, 2);
    column->addWidget(rest);

    auto* buttonBox =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // accept() and reject() both end in the virtual done(), so the override below decides whether
    // OK may close the dialog.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttonBox);

    // The Tab key follows this list from top to bottom. Eleven widgets make ten linked pairs, and
    // a new field has to be inserted at its place here.
    QWidget* order[] = {editTool,       replace, m_selectCurrent, m_startDepth, m_cutDepth, m_enableFill,
                        m_fillStepover, m_angle, m_fillType,      m_bothWays,   m_name};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A copy: nothing reaches the toolpath before OK has passed every check.
    m_engraveSettings = toolpath->toolSettings();
    m_toolLabel->setText(m_engraveSettings.tool.description());
    m_name->setText(toolpath->name());
    for (QLabel* units : {units1, units2, units4})
        setUnitsLabel(units, m_metric);
    setDimensionText(m_startDepth, m_metric, -1, m_engraveSettings.startDepth);
    setDimensionText(m_cutDepth, m_metric, -1, m_engraveSettings.cutDepth);
    setDimensionText(m_fillStepover, m_metric, -1, m_engraveSettings.fillStepover);
    m_enableFill->setChecked(m_engraveSettings.fillEnable);
    m_bothWays->setChecked(m_engraveSettings.bothWays);
    setNumberText(m_angle, 3, m_engraveSettings.angle);
    m_fillType->setCurrentIndex(m_engraveSettings.fillType);

    m_selection = toolpath->selection();
    showToolpathVectors(m_contourLabel, m_selectCurrent, m_doc, m_selection);

    resize(476, 624);
    fixDialogSize(this);

    // Called once by hand because the check box was set before the connection below existed, and
    // because setChecked() emits nothing when the state does not change.
    enableFillFields();
    connect(m_enableFill, &QCheckBox::stateChanged, this, [this](int) { enableFillFields(); });

    const ExpressionContextConstPtr context = doc->expressionContext();
    for (QLineEdit* edit : {m_startDepth, m_cutDepth, m_fillStepover})
        installDimensionFilter(edit, context, m_metric);
    installNumberFilter(m_angle, context);

    // Has to run after the widgets exist and carry their names, since it looks for the slots'
    // senders among the children by object name.
    QMetaObject::connectSlotsByName(this);
}

// Follows the fill check box. The stepover and angle disabled here are the ones done() skips while
// the fill is off; the fill type is disabled too but is still stored.
void DragEngravingDialog::enableFillFields()
{
    // The labels stay enabled.
    const bool on = m_enableFill->isChecked();
    m_angle->setEnabled(on);
    m_fillStepover->setEnabled(on);
    m_fillType->setEnabled(on);
}

// OK, Cancel and closing the window all arrive here. Results other than Accepted pass straight
// through; for OK, a plain return without QDialog::done() is what keeps the dialog open after a
// refusal.
void DragEngravingDialog::done(int r)
{
    if (r != QDialog::Accepted) {
        QDialog::done(r);
        return;
    }
    // Kept even when a later check refuses: a second OK takes them again.
    m_engraveSettings.fillEnable = m_enableFill->isChecked();
    m_engraveSettings.bothWays = m_bothWays->isChecked();
    // Each value is taken only once accepted: a refused one must not linger in the block, where
    // turning the fill off would let it through on the next OK.
    auto length = [this](QLineEdit* edit, const QString& label, double& member, double minMM, double maxMM,
                         double minIn, double maxIn) {
        double value = member;
        if (!readDimensionInRange(this, edit, value, m_metric, label, false, minMM, maxMM, minIn, maxIn))
            return false;
        member = value;
        return true;
    };
    // The || stops at the first refusal, so one problem is reported at a time. With millimetres, a
    // start depth of 2 and a cut depth of 250 store the 2 in the block, refuse the 250 because the
    // limit is 200, and leave both the toolpath and the old cut depth alone.
    if (!length(m_startDepth, QStringLiteral("Starting Depth"), m_engraveSettings.startDepth, 0.0,
                kMaxDepthMM, 0.0, kMaxDepthIn) ||
        !length(m_cutDepth, QStringLiteral("Cut Depth"), m_engraveSettings.cutDepth, 0.0, kMaxDepthMM, 0.0,
                kMaxDepthIn))
        return;
    // Without the fill its stepover and angle stay as the toolpath had them.
    if (m_engraveSettings.fillEnable) {
        if (!length(m_fillStepover, QStringLiteral("Fill Stepover"), m_engraveSettings.fillStepover,
                    kMinFillStepoverMM, kMaxFillStepoverMM, kMinFillStepoverIn, kMaxFillStepoverIn))
            return;
        // Same pattern as for the lengths, written out because the helper above handles only
        // dimensions: an angle of 200 is refused and the block keeps the previous one.
        double angle = m_engraveSettings.angle;
        if (!readNumberInRange(this, m_angle, angle, QStringLiteral("Angle"), false, -kMaxAngle, kMaxAngle))
            return;
        m_engraveSettings.angle = angle;
    }
    // Taken with the fill off as well; it is a row number and needs no range check.
    m_engraveSettings.fillType = m_fillType->currentIndex();

    // No check may follow this line: from here on the toolpath is being changed, and a later
    // refusal would leave it half updated behind an open dialog.
    m_toolpath->setToolSettings(m_engraveSettings);
    m_toolpath->setName(m_name->text());
    // The selection is handed over only after an accepted change of vectors; otherwise the
    // toolpath's own one is not set again.
    if (m_selectionChanged)
        m_toolpath->setSelection(m_selection);
    QDialog::done(QDialog::Accepted);
}

// Edits the tool and its speeds in the block, so Cancel in the engraving dialog still discards the
// result. Only an accepted tool dialog is read back.
void DragEngravingDialog::on_editToolpath_clicked()
{
    ToolpathEditToolDialog dialog(this, m_doc, m_engraveSettings.tool, m_engraveSettings.speeds, m_metric,
                                  m_engraveSettings.outlineStepover, m_engraveSettings.cutDepth, true);
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted)
        return;
    // The tool dialog knows a single stepover and starts from the outline's. With 0.5 for the
    // outline and 0.3 for the fill, accepting 0.4 sets both to 0.4, whether or not the fill is on.
    double stepover = m_engraveSettings.outlineStepover;
    dialog.getValues(m_engraveSettings.tool, m_engraveSettings.speeds, stepover, m_engraveSettings.cutDepth);
    // One stepover for the outline and the fill.
    m_engraveSettings.outlineStepover = stepover;
    m_engraveSettings.fillStepover = stepover;
    // done() reads these fields again on OK, so without new texts the old ones would overwrite the
    // values just accepted.
    setDimensionText(m_cutDepth, m_metric, -1, m_engraveSettings.cutDepth);
    setDimensionText(m_fillStepover, m_metric, -1, m_engraveSettings.fillStepover);
    m_toolLabel->setText(m_engraveSettings.tool.description());
}

void DragEngravingDialog::on_replaceContours_clicked()
{
    // The flag is only ever raised: cancelling a second change must not lose the first.
    if (changeToolpathVectors(this, m_doc, m_selection, m_contourLabel, m_selectCurrent))
        m_selectionChanged = true;
}

void DragEngravingDialog::on_selectCurrent_clicked()
{
    // Works from the dialog's own copy, so vectors changed here but not yet confirmed with OK are
    // the ones used.
    selectToolpathVectors(m_doc, m_selection);
}
