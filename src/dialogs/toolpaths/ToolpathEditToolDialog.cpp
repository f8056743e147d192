/*
 * Collects a tool and its cutting values in a form built by hand, with the members as the single
 * store behind it. The constructor copies the caller's values into the members and loadValues
 * turns them into text. Picking another tool overwrites the members and loads the fields again,
 * while an accepting done passes the typed text through readFields back into the members, from
 * where getValues hands them out. The hide and V-cutter calls set flags that steer these later
 * steps, so they belong between construction and running the dialog.
 */
#include "dialogs/toolpaths/ToolpathEditToolDialog.h"

#include "document/CADDoc.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "toolpaths/ToolpathLimits.h"
#include "toolui/SpeedFeedDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The bounds of the fields, millimetres and millimetres per minute.
constexpr double kMinRate = 1.0;
constexpr double kMaxRate = 20000.0;
constexpr int kMaxRpm = 100000;
// A V-cutter's stepover; the pass width of a tapered tip depends on depth, so a small fixed one.
constexpr double kVeeStepover = 0.2;

// A function-local static is built on first use and shared by every dialog of the process. It
// starts empty, which browseTools takes as the sign to use the library dialog.
ToolpathEditToolDialog::ToolBrowser& toolBrowser()
{
    static ToolpathEditToolDialog::ToolBrowser browser;
    return browser;
}

std::shared_ptr<qvTool> browseTools(QWidget* parent, CADDoc* doc)
{
    // An empty std::function tests false, and calling it would throw std::bad_function_call, so
    // the test has to come first.
    if (toolBrowser())
        return toolBrowser()(parent, doc);
    return selectToolDialog(parent, true);
}

QLineEdit* makeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

ToolpathEditToolDialog::ToolBrowser ToolpathEditToolDialog::setToolBrowser(ToolBrowser browser)
{
    // The old browser is moved out and its place refilled at once, so the moved-from state is
    // never called. Passing the returned value back in restores the earlier browser.
    ToolBrowser previous = std::move(toolBrowser());
    toolBrowser() = std::move(browser);
    return previous;
}

ToolpathEditToolDialog::ToolpathEditToolDialog(QWidget* parent, CADDoc* doc, const qvTool& tool,
                                               const FeedSpeeds& speeds, bool metric, double stepover,
                                               double depthPerPass, bool allowZeroRpm)
    : QDialog(parent), m_doc(doc), m_tool(tool), m_speeds(speeds), m_stepoverValue(stepover),
      m_depthPerPass(depthPerPass), m_metric(metric), m_allowZeroRpm(allowZeroRpm)
{
    setWindowTitle(tr("Edit Tool"));
    resize(400, 389);
    auto* column = new QVBoxLayout(this);

    auto* toolGroup = new QGroupBox(tr("Tool"), this);
    toolGroup->setObjectName(QStringLiteral("groupBox"));
    auto* toolRow = new QHBoxLayout(toolGroup);
    m_toolLabel = makeLabel(toolGroup, "toolLabel", QString());
    m_selectToolButton = new QPushButton(tr("Select Tool"), toolGroup);
    m_selectToolButton->setObjectName(QStringLiteral("selectToolButton"));
    toolRow->addWidget(m_toolLabel, 1);
    toolRow->addWidget(m_selectToolButton);
    column->addWidget(toolGroup);

    auto* cutting = new QGroupBox(tr("Cutting Parameters"), this);
    cutting->setObjectName(QStringLiteral("groupBox_2"));
    auto* cuttingForm = new QFormLayout(cutting);
    m_stepoverLabel = makeLabel(cutting, "stepoverLabel", tr("Stepover"));
    m_stepover = makeEdit(cutting, "stepover");
    m_stepDownLabel = makeLabel(cutting, "stepDownLabel", tr("Depth per Pass"));
    m_stepDown = makeEdit(cutting, "stepDown");
    cuttingForm->addRow(m_stepoverLabel, m_stepover);
    cuttingForm->addRow(m_stepDownLabel, m_stepDown);
    column->addWidget(cutting);

    auto* rates = new QGroupBox(tr("Speeds and Feeds (per Minute)"), this);
    rates->setObjectName(QStringLiteral("groupBox_3"));
    auto* ratesForm = new QFormLayout(rates);
    m_plungeRate = makeEdit(rates, "plungeRate");
    m_feedRate = makeEdit(rates, "feedRate");
    m_rpm = makeEdit(rates, "rpm");
    ratesForm->addRow(makeLabel(rates, "label", tr("Plunge Rate")), m_plungeRate);
    ratesForm->addRow(makeLabel(rates, "label_2", tr("Feed Rate")), m_feedRate);
    ratesForm->addRow(makeLabel(rates, "label_3", tr("RPM")), m_rpm);
    column->addWidget(rates);

    m_unitsLabel = makeLabel(this, "unitsLabel", metric ? tr("All units in MM") : tr("All units in inches"));
    m_unitsLabel->setAlignment(Qt::AlignCenter);
    m_unitsLabel->setMaximumHeight(20);
    column->addWidget(m_unitsLabel);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(m_buttonBox);

    // This needs all the fields and the tool label to exist, because it writes to each of them.
    loadValues();

    // A null document is accepted here: the expression context comes from it, so without one the
    // filters are left out.
    if (doc) {
        const auto context = doc->expressionContext();
        for (QLineEdit* edit : {m_plungeRate, m_feedRate, m_stepover, m_stepDown})
            installDimensionFilter(edit, context, metric);
        installDocIntegerFilter(m_rpm, doc);
    }
    // Pairs on_selectToolButton_clicked with the child whose object name is selectToolButton. It
    // must run after that child has been created and named; renaming only one of the two loses the
    // connection without a compile error.
    QMetaObject::connectSlotsByName(this);
}

// The flag makes readFields skip the field. Asking the widget would not do instead, since
// isVisible is also false for a shown field while the dialog itself is not on screen. Picking a
// tool still replaces the hidden value.
void ToolpathEditToolDialog::hideStepover()
{
    m_stepoverHidden = true;
    m_stepover->hide();
    m_stepoverLabel->hide();
}

void ToolpathEditToolDialog::hideDepthPerPass()
{
    m_depthHidden = true;
    m_stepDown->hide();
    m_stepDownLabel->hide();
}

// Only later picks are tested against this flag; the tool given to the constructor stays as it is.
void ToolpathEditToolDialog::requireVeeCutter()
{
    m_veeOnly = true;
}

// Returns the members, not the text of the fields, so typed values appear here only once
// readFields has stored them. A picked tool is written to the members at once, which is why the
// result is meaningful only after an accepted run.
void ToolpathEditToolDialog::getValues(qvTool& tool, FeedSpeeds& speeds, double& stepover,
                                       double& depthPerPass) const
{
    tool = m_tool;
    speeds = m_speeds;
    stepover = m_stepoverValue;
    depthPerPass = m_depthPerPass;
}

// Replaces the text of all five fields, so anything typed but not yet read by readFields is lost.
void ToolpathEditToolDialog::loadValues()
{
    m_toolLabel->setText(m_tool.description());
    setDimensionText(m_plungeRate, m_metric, 1, m_speeds.plungerate);
    setDimensionText(m_feedRate, m_metric, 1, m_speeds.feedrate);
    setIntText(m_rpm, m_speeds.rpm);
    setDimensionText(m_stepover, m_metric, 3, m_stepoverValue);
    setDimensionText(m_stepDown, m_metric, 3, m_depthPerPass);
}

// A cancelled choice or a refused tool returns before the first assignment, leaving both members
// and typed text untouched.
void ToolpathEditToolDialog::on_selectToolButton_clicked()
{
    const std::shared_ptr<qvTool> chosen = browseTools(this, m_doc);
    if (!chosen)
        return;
    // Written as a negated comparison so that an angle that is not a number is refused as well.
    if (m_veeOnly && !(chosen->angle() > 0)) {
        showErrorMessage(this, tr("This toolpath requires a V-cutter for proper operation."), tr("Warning"));
        return;
    }
    // The tool is copied, so the dialog does not depend on the shared object afterwards. The
    // speeds and depth come from the tool's slot values and its plunge rate, replacing the
    // previous ones together.
    m_tool = *chosen;
    m_speeds.feedrate = chosen->slotFeedrate();
    m_speeds.plungerate = chosen->plungerate();
    m_speeds.rpm = chosen->slotRpm();
    m_depthPerPass = chosen->slotDepth();
    // A tool with an angle of 0 and a diameter of 6 gets a stepover of 3; with an angle of 60 it
    // gets 0.2 whatever its diameter.
    m_stepoverValue = chosen->angle() > 0 ? kVeeStepover : chosen->diameter() / 2.0;
    loadValues();
}

bool ToolpathEditToolDialog::readFields()
{
    // Each value is stored as soon as its own check passes, as a user would expect from a form
    // that stays open on the first bad field.
    double value = 0.0;
    // The text is evaluated first and its range checked second; the short circuit skips the range
    // check when evaluation fails. The variable value is only scratch space, reused by the later
    // fields.
    if (!evaluateChecked(m_feedRate, tr("Feedrate")) ||
        !validateDimensionField(m_feedRate, m_metric, tr("Feedrate"), value, kMinRate, kMaxRate))
        return false;
    m_speeds.feedrate = value;

    if (!evaluateChecked(m_plungeRate, tr("Plungerate")) ||
        !validateDimensionField(m_plungeRate, m_metric, tr("Plungerate"), value, kMinRate, kMaxRate))
        return false;
    m_speeds.plungerate = value;

    int rpm = 0;
    // Zero passes only when the caller allowed it at construction; otherwise the lowest accepted
    // speed is 1.
    if (!evaluateChecked(m_rpm, tr("RPM")) ||
        !validateIntField(m_rpm, m_allowZeroRpm ? 0 : 1, kMaxRpm, tr("RPM"), rpm))
        return false;
    m_speeds.rpm = rpm;

    // When hidden, the depth stays as the constructor or the last picked tool set it.
    if (!m_depthHidden) {
        if (!evaluateChecked(m_stepDown, tr("Depth per Pass")) ||
            !validateDimensionField(m_stepDown, m_metric, tr("Depth per Pass"), value,
                                    toolpathlimits::kDepthPerPass.low, toolpathlimits::kDepthPerPass.high))
            return false;
        m_depthPerPass = value;
    }
    // A hidden field could not be corrected, so it is never what keeps the dialog open.
    if (!m_stepoverHidden) {
        if (!evaluateChecked(m_stepover, tr("Stepover")) ||
            !validateDimensionField(m_stepover, m_metric, tr("Stepover"), value,
                                    toolpathlimits::kStepover.mm.low, toolpathlimits::kStepover.mm.high))
            return false;
        m_stepoverValue = value;
    }
    return true;
}

// QDialog's accept and reject both end here, so the check covers acceptance from code as well as
// the OK button. Returning without calling the base keeps the dialog open, though fields that
// passed before the bad one are already stored. Cancelling skips the checks.
void ToolpathEditToolDialog::done(int r)
{
    if (r == QDialog::Accepted && !readFields())
        return;
    QDialog::done(r);
}
