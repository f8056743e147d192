/*
 * Edits a V-carve toolpath that has a vee tool and an optional pocket tool. The constructor builds
 * the form and copies the toolpath's settings and vectors into members; the tool and vector slots
 * change only those copies, while the name, depths and check boxes stay in their widgets. OK leads
 * to done(), which reads the depths, checks the tools and only then writes everything to the
 * toolpath. Cancelling therefore leaves the toolpath as it was. The document and the toolpath are
 * used through plain pointers and must outlive the dialog.
 */
#include "dialogs/toolpaths/AdvancedVCarveDialog.h"

#include "dialogs/DialogRunner.h"
#include "dialogs/toolpaths/ToolpathEditToolDialog.h"
#include "dialogs/toolpaths/ToolpathVectors.h"
#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

#include "base/require.h"

#include <QCheckBox>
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

// Millimetres; the inch bounds are derived from them by the reader (0 to 394 in).
constexpr double kMinStartMM = 0.0;
// The maximum depth has to be above zero, while the starting depth may be exactly 0.
constexpr double kMinEndMM = 0.01;
constexpr double kMaxDepthMM = 10000.0;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The name has to match the slot that serves the button: "selectTool1" is found by
// on_selectTool1_clicked. A different name leaves the slot unconnected.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// As with the buttons, the name ties the box to its slot, as "pocketEnabled" does to
// on_pocketEnabled_stateChanged.
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& text)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

QLineEdit* makeDepthEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMaximumWidth(100);
    return edit;
}

// Bounds the label, whose text is replaced whenever another tool is chosen, so that a long
// description cannot make its group taller.
void limitToolLabel(QLabel* label)
{
    label->setMinimumWidth(175);
    label->setMaximumHeight(40);
}

// Wraps a resource path as rich text, so the label that shows it has to interpret rich text;
// m_depthImage is set to that format explicitly.
QString picture(const char* path)
{
    return QStringLiteral("<img src=\"%1\"/>").arg(QString::fromLatin1(path));
}

// A vee cutter chosen for pocketing is allowed after a question.
bool isVeeCutter(const qvTool& tool)
{
    // Both conditions count: a tool of type Vee whose angle is 0 raises no question.
    return tool.type() == qvTool::Vee && tool.angle() > 0;
}

} // namespace

// Works in a fixed order: build the widgets, copy the toolpath's state, fill the fields, bring the
// dependent widgets into line, and connect the named slots last.
AdvancedVCarveDialog::AdvancedVCarveDialog(QWidget* parent, CADDoc* doc, AdvancedVCarveToolpath* toolpath)
    : QDialog(parent), m_mainWindow(parent), m_doc(doc), m_toolpath(toolpath)
{
    // Both pointers are dereferenced from the next line on, so this requirement has to come first.
    VX_REQUIRE(doc != nullptr && toolpath != nullptr, "the V-carve dialog needs its document and toolpath");
    m_metric = doc->displayMM();
    // Working copies of the two depths. They fill the fields below, and done() reads the fields
    // back into them.
    m_startDepthParam = toolpath->startDepth();
    m_endDepthParam = toolpath->endDepth();
    setWindowTitle(tr("Advanced VCarve Toolpath"));
    auto* column = new QVBoxLayout(this);

    m_pocketGroup = new QGroupBox(tr("Pocket Tool"), this);
    m_pocketGroup->setObjectName(QStringLiteral("pocketGroupBox"));
    auto* pocketColumn = new QVBoxLayout(m_pocketGroup);
    auto* tool1Row = new QHBoxLayout;
    m_tool1Label = makeLabel(m_pocketGroup, "tool1Label", tr("No Tool Selected"));
    limitToolLabel(m_tool1Label);
    m_selectTool1 = makeButton(m_pocketGroup, "selectTool1", tr("Edit..."));
    tool1Row->addWidget(m_tool1Label, 1);
    tool1Row->addWidget(m_selectTool1);
    pocketColumn->addLayout(tool1Row);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* options = new QVBoxLayout;
    m_pocketEnabled = makeCheck(m_pocketGroup, "pocketEnabled", tr("Enable Area Pocket Tool"));
    m_cutPocketsFirst = makeCheck(m_pocketGroup, "cutPocketsFirst", tr("Cut Pockets First"));
    options->addWidget(m_pocketEnabled);
    options->addWidget(m_cutPocketsFirst);
    optionsRow->addLayout(options, 1);
    pocketColumn->addLayout(optionsRow);
    column->addWidget(m_pocketGroup);

    auto* veeGroup = new QGroupBox(tr("Vee Tool"), this);
    veeGroup->setObjectName(QStringLiteral("groupBox_2"));
    auto* veeRow = new QHBoxLayout(veeGroup);
    m_tool2Label = makeLabel(veeGroup, "tool2Label", tr("No Tool Selected"));
    limitToolLabel(m_tool2Label);
    auto* selectTool2 = makeButton(veeGroup, "selectTool2", tr("Edit..."));
    veeRow->addWidget(m_tool2Label, 1);
    veeRow->addWidget(selectTool2);
    column->addWidget(veeGroup);

    auto* contourGroup = new QGroupBox(tr("Contours"), this);
    contourGroup->setObjectName(QStringLiteral("contourGroup"));
    auto* contourColumn = new QVBoxLayout(contourGroup);
    m_contourLabel = makeLabel(contourGroup, "contourLabel", QString());
    auto* contourButton = makeButton(contourGroup, "contourButton", tr("Change Vectors"));
    m_selectCurrent = makeButton(contourGroup, "selectCurrent", tr("Select Current Vectors"));
    contourColumn->addWidget(m_contourLabel, 0, Qt::AlignHCenter);
    contourColumn->addWidget(contourButton, 0, Qt::AlignHCenter);
    contourColumn->addWidget(m_selectCurrent, 0, Qt::AlignHCenter);
    column->addWidget(contourGroup);

    auto* depthLayout = new QHBoxLayout;
    depthLayout->setObjectName(QStringLiteral("depthLayout"));
    m_depthImage = makeLabel(this, "depthImageLabel", picture(":/qml/images/cutdepth2.png"));
    m_depthImage->setTextFormat(Qt::RichText);
    depthLayout->addWidget(m_depthImage);
    depthLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_startDepthLabel = makeLabel(this, "startDepthLabel", tr("Starting Depth (S)"));
    m_startDepth = makeDepthEdit(this, "startDepth");
    auto* depthUnits2 = makeLabel(this, "depthUnits2", QString());
    m_maxDepthLabel = makeLabel(this, "maxDepthLabel", tr("Max Depth (D)"));
    m_maxDepth = makeDepthEdit(this, "maxDepth");
    auto* depthUnits = makeLabel(this, "depthUnits", QString());
    grid->addWidget(m_startDepthLabel, 0, 0);
    grid->addWidget(m_startDepth, 0, 1);
    grid->addWidget(depthUnits2, 0, 2);
    grid->addWidget(m_maxDepthLabel, 1, 0);
    grid->addWidget(m_maxDepth, 1, 1);
    grid->addWidget(depthUnits, 1, 2);
    depthLayout->addLayout(grid);
    column->addLayout(depthLayout);

    m_inlayPlugMode = makeCheck(this, "inlayPlugMode", tr("Inlay Plug Mode"));
    column->addWidget(m_inlayPlugMode);

    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* nameGrid = new QGridLayout;
    nameGrid->setObjectName(QStringLiteral("gridLayout_2"));
    nameGrid->addWidget(makeLabel(this, "label_3", tr("Toolpath Name")), 0, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nameGrid->addWidget(m_name, 0, 1);
    column->addLayout(nameGrid);

    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* buttonBox =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // QDialog::accept and QDialog::reject both end in done(), which is overridden here. That is
    // how the checks get to run, and how a failed one keeps the dialog open after OK.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttonBox);

    // Sets the keyboard order from top to bottom. setTabOrder links two widgets at a time, so the
    // ten entries take nine calls, and a new field has to be put at its place in this array.
    QWidget* order[] = {m_selectTool1,   m_pocketEnabled, m_cutPocketsFirst, selectTool2,     contourButton,
                        m_selectCurrent, m_startDepth,    m_maxDepth,        m_inlayPlugMode, m_name};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        setTabOrder(order[i - 1], order[i]);
    resize(395, 718);

    // Copies: nothing reaches the toolpath before OK has passed every check.
    m_veeSettings = toolpath->settings();
    m_pocketSettings = toolpath->pocketToolSettings();
    m_selection = toolpath->selection();

    m_tool1Label->setText(m_pocketSettings.tool.description());
    m_tool2Label->setText(m_veeSettings.tool.description());
    m_name->setText(toolpath->name());

    installDocDimensionFilter(m_maxDepth, doc);
    installDocDimensionFilter(m_startDepth, doc);
    setExpressionText(m_maxDepth, m_endDepthParam, m_metric);
    setExpressionText(m_startDepth, m_startDepthParam, m_metric);

    m_inlayPlugMode->setChecked(toolpath->inlayEnabled());
    m_cutPocketsFirst->setChecked(toolpath->pocketFirst());
    setUnitsLabel(depthUnits2, m_metric);
    setUnitsLabel(depthUnits, m_metric);

    m_pocketEnabled->setChecked(toolpath->pocketEnabled());
    // Called by hand because the slots are not connected yet, so setChecked above did not reach
    // it. Without this call the pocket widgets would stay enabled for a toolpath whose pocket is
    // off.
    on_pocketEnabled_stateChanged(m_pocketEnabled->checkState());

    showToolpathVectors(m_contourLabel, m_selectCurrent, m_doc, m_selection);
    fixDialogSize(this);

    // Also called by hand, to choose the labels and the picture for the state just loaded.
    on_inlayPlugMode_stateChanged(m_inlayPlugMode->checkState());
    // Comes last, so that filling the fields above does not trigger this class's named slots
    // halfway through construction.
    QMetaObject::connectSlotsByName(this);
}

// Hides the two boxes but keeps their checked state, which done() still writes to the toolpath.
void AdvancedVCarveDialog::hidePocketOptions()
{
    m_pocketEnabled->hide();
    m_cutPocketsFirst->hide();
}

// Hides the group only. The pocket settings stay loaded, take part in the angle check in done()
// and are written back on OK.
void AdvancedVCarveDialog::hidePocket()
{
    m_pocketGroup->hide();
}

// Disables what matters only with a pocket tool. The chosen tool and the state of the second box
// are kept, so switching the pocket on again brings them back unchanged.
void AdvancedVCarveDialog::on_pocketEnabled_stateChanged(int state)
{
    // The group's title and the check box itself stay enabled.
    const bool on = state == Qt::Checked;
    m_selectTool1->setEnabled(on);
    m_tool1Label->setEnabled(on);
    m_cutPocketsFirst->setEnabled(on);
}

// Reads the box rather than the argument. With inlay on, the startDepth field is labelled as the
// plug depth and maxDepth as the top gap, yet done() still stores them as start and end depth with
// the same limits.
void AdvancedVCarveDialog::on_inlayPlugMode_stateChanged(int)
{
    // Only the words and the picture change: the fields keep what they hold and mean.
    const bool inlay = m_inlayPlugMode->checkState() == Qt::Checked;
    m_depthImage->setText(inlay ? picture(":/qml/images/inlay_depth@2x.png")
                                : picture(":/qml/images/cutdepth2@2x.png"));
    m_startDepthLabel->setText(inlay ? tr("Plug Depth (D)") : tr("Starting Depth (S)"));
    m_maxDepthLabel->setText(inlay ? tr("Top Gap (S)") : tr("Max Depth (D)"));
}

void AdvancedVCarveDialog::on_selectTool1_clicked()
{
    ToolpathEditToolDialog dialog(this, m_doc, m_pocketSettings.tool, m_pocketSettings.speeds, m_metric,
                                  m_pocketSettings.stepover, m_pocketSettings.stepdown, false);
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted)
        return;
    // The dialog's values go into a copy first, so answering No to the question below leaves the
    // earlier pocket tool, speeds and label in place.
    ToolSettings candidate = m_pocketSettings;
    dialog.getValues(candidate.tool, candidate.speeds, candidate.stepover, candidate.stepdown);
    if (isVeeCutter(candidate.tool) &&
        !askTitledYesNo(this, tr("Bad Tool Selected"),
                        tr("Using a V-cutter for pocketing can lead to very inefficient toolpaths.\n"
                           "Would you like to continue?")))
        return;
    m_pocketSettings = candidate;
    m_tool1Label->setText(m_pocketSettings.tool.description());
}

void AdvancedVCarveDialog::on_selectTool2_clicked()
{
    ToolpathEditToolDialog dialog(this, m_doc, m_veeSettings.tool, m_veeSettings.speeds, m_metric,
                                  m_veeSettings.stepover, m_veeSettings.stepdown, false);
    // Has to be set before the dialog runs. done() checks the cutter once more, because the tool
    // that came with the toolpath may never have been through this dialog.
    dialog.requireVeeCutter();
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted)
        return;
    dialog.getValues(m_veeSettings.tool, m_veeSettings.speeds, m_veeSettings.stepover,
                     m_veeSettings.stepdown);
    m_tool2Label->setText(m_veeSettings.tool.description());
}

void AdvancedVCarveDialog::on_contourButton_clicked()
{
    // The flag is set but never cleared while the dialog is open: after one change, OK writes the
    // selection; without a change, the toolpath's selection is not written at all.
    if (changeToolpathVectors(this, m_doc, m_selection, m_contourLabel, m_selectCurrent))
        m_selectionChanged = true;
}

void AdvancedVCarveDialog::on_selectCurrent_clicked()
{
    // Uses the dialog's copy, which may already differ from the toolpath's own vectors if they
    // were changed here.
    selectToolpathVectors(m_doc, m_selection);
}

// Both accepting and rejecting pass through here. A rejection closes at once and writes nothing.
// An acceptance is checked step by step, first the two depths, then the vee cutter, then the
// angles; the first failure returns without calling QDialog::done, so the dialog stays open with
// the input as typed.
void AdvancedVCarveDialog::done(int r)
{
    if (r != QDialog::Accepted) {
        QDialog::done(r);
        return;
    }
    const bool inlay = m_inlayPlugMode->isChecked();
    const std::shared_ptr<ExpressionContext> context = m_doc->expressionContext();
    // A later check may still fail after this depth has been read. Only the dialog's copy is
    // affected by then, and the next OK reads the field again.
    if (!readExpressionDimensionNamed(this, m_startDepth, context, m_startDepthParam,
                                      QStringLiteral("Starting Depth"), false, kMinStartMM, kMaxDepthMM))
        return;
    if (!readExpressionDimensionNamed(this, m_maxDepth, context, m_endDepthParam, QStringLiteral("Max Depth"),
                                      false, kMinEndMM, kMaxDepthMM))
        return;
    if (!checkVeeCutter(m_veeSettings.tool, QStringLiteral("Tool #2")))
        return;
    // Also with the pocket off: a flat pocket tool (angle 0) always passes, equal angles too.
    if (m_pocketSettings.tool.angle() > m_veeSettings.tool.angle()) {
        // A pocket tool with angle 90 and a vee tool with angle 60 end up here; 60 with 90 passes.
        showPlainMessage(nullptr, tr("Vee tool angle cannot be more acute than the pocket tool."),
                         tr("Error"));
        return;
    }

    // All checks have passed, and writing starts here. Both tools get the same pair of depths, and
    // they get it before the settings are handed to the toolpath, which takes each set as a whole.
    m_pocketSettings.start_depth = m_startDepthParam;
    m_veeSettings.start_depth = m_startDepthParam;
    m_pocketSettings.end_depth = m_endDepthParam;
    m_veeSettings.end_depth = m_endDepthParam;
    m_toolpath->setToolSettings(m_veeSettings);
    m_toolpath->setPocketToolSettings(m_pocketSettings);
    m_toolpath->setName(m_name->text());
    m_toolpath->setPocketEnabled(m_pocketEnabled->isChecked());
    m_toolpath->setPocketFirst(m_cutPocketsFirst->isChecked());
    m_toolpath->setInlayEnabled(inlay);
    // Takes the depth from the toolpath rather than from the field, and so has to follow the
    // setters.
    QuarvelApp::instance()->setLastCutDepth(m_toolpath->endDepth());
    if (m_selectionChanged)
        m_toolpath->setSelection(m_selection);
    // Closes only after the last setter, so a caller that sees Accepted finds the toolpath already
    // updated.
    QDialog::done(QDialog::Accepted);
}
