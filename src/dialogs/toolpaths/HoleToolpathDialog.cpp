/*
 * Builds the common part of a hole dialog in two stages and commits it in one. The constructor
 * makes the widgets and copies the toolpath's settings and depths. The derived constructor then
 * adds its rows and calls finishSetup, which fills the fields and connects the slots by name.
 * While the dialog is open, the tool button, the links and the vector buttons work on those
 * copies. Each way of closing ends in done(), which on OK reads the fields into the copies and
 * hands them to the toolpath.
 */
#include "dialogs/toolpaths/HoleToolpathDialog.h"

#include "dialogs/DialogRunner.h"
#include "dialogs/toolpaths/ToolpathEditToolDialog.h"
#include "dialogs/toolpaths/ToolpathVectors.h"
#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/LinkedToolpath.h"

#include "base/require.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both depths, millimetres and inches. The inch bounds are the dialog's own, not derived.
constexpr double kMinStartMM = 0.0;
constexpr double kMaxDepthMM = 1000.0;
constexpr double kMinStartIn = 0.0;
constexpr double kMaxDepthIn = 4.0;
// The maximum depth must be above zero, whereas the start depth may be exactly 0, the top of the
// stock.
constexpr double kMinEndMM = 0.01;
constexpr double kMinEndIn = 0.001;

// The text goes into rich text unescaped, so a translation must not contain a bare < or &. The
// slots ignore the anchor; they are told apart by the label's object name.
QLabel* linkLabel(QWidget* parent, const char* name, const char* anchor, const QString& text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromLatin1(anchor), text));
    // External link opening stays at its default, off, so following the link emits linkActivated
    // instead of opening the href. The keyboard flag lets it be followed without a mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The parent owns the label. The name must match the one in an on_..._linkActivated slot if the
// label is to be connected.
QLabel* HoleToolpathDialog::makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* HoleToolpathDialog::makeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Both pointers are kept without ownership, so the document and the toolpath must outlive the
// dialog. The line edits stay empty here; finishSetup fills them.
HoleToolpathDialog::HoleToolpathDialog(QWidget* parent, CADDoc* doc, LinkedToolpath* toolpath,
                                       const QString& title)
    : QDialog(parent), m_doc(doc), m_toolpath(toolpath)
{
    // The initialisers above only store the pointers, so this check precedes their first use, also
    // for a derived class whose own initialisers read the toolpath.
    VX_REQUIRE(doc != nullptr && toolpath != nullptr, "a toolpath dialog needs its document and toolpath");
    setWindowTitle(title);
    // Read once: the labels, the fields and the filters all have to agree on one unit for the life
    // of the dialog.
    m_metric = doc->displayMM();

    m_column = new QVBoxLayout(this);
    m_column->setObjectName(QStringLiteral("verticalLayout"));

    auto* toolGroup = new QGroupBox(tr("Tool"), this);
    toolGroup->setObjectName(QStringLiteral("groupBox"));
    auto* toolRow = new QHBoxLayout(toolGroup);
    m_toolLabel = makeLabel(toolGroup, "toolLabel", QStringLiteral("TextLabel"));
    auto* editTool = new QPushButton(tr("Edit..."), toolGroup);
    // finishSetup finds the button by this name, and on_editTool_clicked is connected through it,
    // so a rename must change all three places. The same holds for changeVectors.
    editTool->setObjectName(QStringLiteral("editTool"));
    toolRow->addWidget(m_toolLabel, 1);
    toolRow->addWidget(editTool);
    m_column->addWidget(toolGroup);

    auto* contourBox = new QGroupBox(tr("Contours"), this);
    contourBox->setObjectName(QStringLiteral("contourBox"));
    auto* contourColumn = new QVBoxLayout(contourBox);
    m_contourLabel = makeLabel(contourBox, "contourLabel", QStringLiteral("TextLabel"));
    auto* changeVectors = new QPushButton(tr("Change Vectors"), contourBox);
    changeVectors->setObjectName(QStringLiteral("changeVectors"));
    m_selectCurrent = new QPushButton(tr("Select Current Vectors"), contourBox);
    m_selectCurrent->setObjectName(QStringLiteral("selectCurrent"));
    contourColumn->addWidget(m_contourLabel, 0, Qt::AlignHCenter);
    contourColumn->addWidget(changeVectors, 0, Qt::AlignHCenter);
    contourColumn->addWidget(m_selectCurrent, 0, Qt::AlignHCenter);
    m_column->addWidget(contourBox);

    m_parameters = new QGroupBox(tr("Parameters"), this);
    m_parameters->setObjectName(QStringLiteral("groupBox_2"));
    m_grid = new QGridLayout(m_parameters);
    m_grid->setObjectName(QStringLiteral("gridLayout_5"));
    auto* picture =
        makeLabel(m_parameters, "label", QStringLiteral("<img src=\":/qml/images/cutdepth2.png\"/>"));
    picture->setTextFormat(Qt::RichText);
    // The picture covers rows 0 to 3 of column 0, beside the two depths and their links.
    m_grid->addWidget(picture, 0, 0, 4, 1);
    m_grid->addWidget(makeLabel(m_parameters, "label_2", tr("Starting Depth (S)")), 0, 1);
    m_startDepth = makeEdit(m_parameters, "startDepth");
    m_grid->addWidget(m_startDepth, 0, 2);
    m_units1 = makeLabel(m_parameters, "units1", QString());
    m_grid->addWidget(m_units1, 0, 3);
    m_grid->addWidget(linkLabel(m_parameters, "topOfStock", "top", tr("Use Top of Stock")), 1, 2);
    m_grid->addWidget(makeLabel(m_parameters, "label_4", tr("Max Depth (D)")), 2, 1);
    m_maxDepth = makeEdit(m_parameters, "maxDepth");
    m_grid->addWidget(m_maxDepth, 2, 2);
    m_units2 = makeLabel(m_parameters, "units2", QString());
    m_grid->addWidget(m_units2, 2, 3);
    m_grid->addWidget(linkLabel(m_parameters, "bottomOfStock", "bottom", tr("Use Bottom of Stock")), 3, 2);
    m_grid->addWidget(makeLabel(m_parameters, "label_6", tr("Name")), 6, 1);
    m_name = makeEdit(m_parameters, "name");
    m_grid->addWidget(m_name, 6, 2, 1, 2);
    m_column->addWidget(m_parameters);

    // Made here but placed in the column only by finishSetup, so that whatever a derived
    // constructor adds to the column ends up above the buttons.
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));

    // Copies: nothing reaches the toolpath before OK has passed every check.
    m_toolSettings = toolpath->settings();
    m_startDepthParam = toolpath->startDepth();
    m_endDepthParam = toolpath->endDepth();
}

HoleToolpathDialog::~HoleToolpathDialog() = default;

// Must be called exactly once: a second call would connect every slot again, and one click would
// then run it twice.
void HoleToolpathDialog::finishSetup(int width, int height, QWidget* firstOwn, QWidget* secondOwn)
{
    m_column->addWidget(m_buttonBox);

    m_toolLabel->setText(m_toolSettings.tool.description());
    m_name->setText(m_toolpath->name());
    setUnitsLabel(m_units1, m_metric);
    setUnitsLabel(m_units2, m_metric);
    setExpressionText(m_startDepth, m_startDepthParam, m_metric);
    setExpressionText(m_maxDepth, m_endDepthParam, m_metric);

    // A copy, like the settings. Later choices change it, and done() writes it back only if one
    // was made.
    m_selection = m_toolpath->selection();
    showToolpathVectors(m_contourLabel, m_selectCurrent, m_doc, m_selection);

    auto* editTool = findChild<QPushButton*>(QStringLiteral("editTool"));
    auto* changeVectors = findChild<QPushButton*>(QStringLiteral("changeVectors"));
    QWidget* order[] = {editTool,   changeVectors, m_selectCurrent, m_startDepth,
                        m_maxDepth, firstOwn,      secondOwn,       m_name};
    // Links neighbours pairwise: eight widgets give seven calls, from editTool to changeVectors up
    // to secondOwn to m_name.
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        setTabOrder(order[i - 1], order[i]);

    resize(width, height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fixDialogSize(this);

    const ExpressionContextConstPtr context = m_doc->expressionContext();
    installDimensionFilter(m_startDepth, context, m_metric);
    installDimensionFilter(m_maxDepth, context, m_metric);

    // Pairs each on_name_signal slot with the child of that object name. The children must
    // therefore exist and be named by now, and there is no other connect for these slots.
    QMetaObject::connectSlotsByName(this);
}

// A refusal returns without calling QDialog::done, which is what keeps the dialog open. Copies
// read before the refusal may already be new, which does no harm: the toolpath is untouched and
// the next OK reads every field again.
void HoleToolpathDialog::done(int r)
{
    // Leaves before any field is read, so a bad entry cannot stop the user from cancelling.
    if (r != QDialog::Accepted) {
        QDialog::done(r);
        return;
    }
    const std::shared_ptr<ExpressionContext> context = m_doc->expressionContext();
    if (!readExpressionDimensionInRange(this, m_startDepth, context, m_startDepthParam,
                                        QStringLiteral("Start Depth"), false, kMinStartMM, kMaxDepthMM,
                                        kMinStartIn, kMaxDepthIn))
        return;
    if (!readExpressionDimensionInRange(this, m_maxDepth, context, m_endDepthParam,
                                        QStringLiteral("Max Depth"), false, kMinEndMM, kMaxDepthMM, kMinEndIn,
                                        kMaxDepthIn))
        return;
    if (!readOwnFields())
        return;

    // The settings block carries the depths as well, so they go in before the block is handed
    // over; otherwise the toolpath would receive the depths from when the dialog opened.
    m_toolSettings.start_depth = m_startDepthParam;
    m_toolSettings.end_depth = m_endDepthParam;
    m_toolpath->setToolSettings(m_toolSettings);
    m_toolpath->setName(m_name->text());
    writeOwnValues();
    // Asks the toolpath rather than the field, so this has to follow setToolSettings.
    QuarvelApp::instance()->setLastCutDepth(m_toolpath->endDepth());
    // Skipped when no new vectors were chosen, so editing a depth or the name does not set the
    // selection again.
    if (m_selectionChanged)
        m_toolpath->setSelection(m_selection);
    QDialog::done(QDialog::Accepted);
}

// Changes only the dialog's copy of the tool, speeds, stepover and stepdown. The stepover is
// hidden in the tool dialog but still passes through it and back.
void HoleToolpathDialog::on_editTool_clicked()
{
    ToolpathEditToolDialog dialog(this, m_doc, m_toolSettings.tool, m_toolSettings.speeds, m_metric,
                                  m_toolSettings.stepover, m_toolSettings.stepdown, false);
    dialog.hideStepover();
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted)
        return;
    dialog.getValues(m_toolSettings.tool, m_toolSettings.speeds, m_toolSettings.stepover,
                     m_toolSettings.stepdown);
    m_toolLabel->setText(m_toolSettings.tool.description());
    // Comes last, so an override finds the new tool already in m_toolSettings.
    toolChanged();
}

void HoleToolpathDialog::on_buttonBox_accepted()
{
    done(QDialog::Accepted);
}

void HoleToolpathDialog::on_buttonBox_rejected()
{
    done(QDialog::Rejected);
}

// Replaces whatever was typed, an expression included, by a plain 0.
void HoleToolpathDialog::on_topOfStock_linkActivated(const QString&)
{
    m_startDepthParam = Parameter(0.0);
    setExpressionText(m_startDepth, m_startDepthParam, m_metric);
}

// Depth counts down from 0 at the top, so the thickness itself is the depth of the bottom: a
// thickness of 18 gives a maximum depth of 18.
void HoleToolpathDialog::on_bottomOfStock_linkActivated(const QString&)
{
    // The thickness now; a later change of the stock does not follow.
    m_endDepthParam = Parameter(m_doc->jobSetup().thickness);
    setExpressionText(m_maxDepth, m_endDepthParam, m_metric);
}

// The flag is only ever set, so cancelling a second choice does not discard an earlier one.
void HoleToolpathDialog::on_changeVectors_clicked()
{
    if (changeToolpathVectors(this, m_doc, m_selection, m_contourLabel, m_selectCurrent))
        m_selectionChanged = true;
}

// Uses the dialog's copy, so vectors just chosen here are selected even before OK.
void HoleToolpathDialog::on_selectCurrent_clicked()
{
    selectToolpathVectors(m_doc, m_selection);
}
