/*
 * Fills the tool editor's fields from one qvTool record, checks what was typed and writes it back
 * to that same record. The constructor loads the values and installs validators and expression
 * filters. Ok then runs the range checks, the integer checks and the write-back in that order, so
 * a refused field leaves the record untouched. Lengths and rates are shown in the tool's own unit
 * and multiplied by one shared factor on the way back. The free functions at the end run the
 * dialog modally, on an existing record or on a fresh copy of the default tool.
 */
#include "toolui/ToolDialog.h"

#include "ui_ToolDialog.h"

#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "shell/QuarvelApp.h"
#include "tools/qvTool.h"
#include "widgets/DialogRunner.h"

#include "base/numeric.h"

#include <QIntValidator>
#include <QLocale>

namespace {

// Typed numbers never follow the locale: no group separators, a plain decimal integer.
QIntValidator* intValidator(int min, int max, QObject* parent)
{
    // The parent owns the validator, so callers need not keep or delete it.
    auto* validator = new QIntValidator(min, max, parent);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(c);
    return validator;
}

// The number comes back in the unit the field shows; the caller applies m_unitFactor to lengths
// and rates, and leaves it off for the angle and stepover.
double numberOf(const QLineEdit* edit)
{
    return vx::StrToDouble(edit->text().toUtf8().constData());
}

} // namespace

ToolDialog::ToolDialog(QWidget* parent, std::shared_ptr<qvTool> tool)
    : QDialog(parent), m_ui(std::make_unique<Ui::ToolDialog>()), m_tool(std::move(tool))
{
    m_ui->setupUi(this);
    const bool metric = m_tool->displayMm();
    // An inch tool showing 0.25 is stored as 0.25 × 25.4 = 6.35; a metric one is stored as shown.
    m_unitFactor = metric ? 1.0 : 25.4;
    // Only a metric tool replaces the unit labels; an inch tool keeps the texts laid out in the
    // form.
    if (metric) {
        for (QLabel* rate : {m_ui->rate1Label, m_ui->rate2Label, m_ui->rate3Label})
            rate->setText(QStringLiteral("mm/min"));
        for (QLabel* unit : {m_ui->units1Label, m_ui->units3Label, m_ui->units4Label})
            unit->setText(QStringLiteral("mm"));
    }

    m_ui->toolNumber->setText(QString::number(m_tool->number()));
    m_ui->name->setText(m_tool->name());
    m_ui->model->setText(m_tool->model());
    m_ui->vendor->setText(m_tool->vendor());

    const int type = m_tool->type();
    // Disabling the angle also takes it out of checkRanges.
    m_ui->angle->setEnabled(type != qvTool::EndMill && type != qvTool::BallMill);

    // These validators block impossible keystrokes only. An empty field, or 0 as the tool number,
    // can still be typed and is caught by checkIntegers.
    m_ui->toolNumber->setValidator(intValidator(1, 999999, this));
    m_ui->slotRpm->setValidator(intValidator(0, 60000, this));
    m_ui->surfaceRpm->setValidator(intValidator(0, 60000, this));

    // Lengths and rates take expressions with units, read in the tool's own unit, and the angle and
    // stepover plain expressions, as the forms' fields do; a text that does not evaluate is refused
    // by the range check rather than read by its leading digits.
    // A rate may be typed with its unit, "5in/min": "min" is one there.
    const ExpressionContextConstPtr context = ExpressionContext::create(VariableTable(), metric);
    // With "min" worth 1, dividing by it leaves the value alone, so "5in/min" reads as 5in. Only
    // the rate fields get this table.
    VariableTable perMinute;
    perMinute.addVariable("min", "minute", 1.0);
    const ExpressionContextConstPtr rates = ExpressionContext::create(perMinute, metric);
    for (QLineEdit* length : {m_ui->diameter, m_ui->slotDepth, m_ui->finishAllowance})
        installDimensionFilter(length, context, metric);
    for (QLineEdit* rate : {m_ui->plungerate, m_ui->slotFeedrate, m_ui->surfaceFeedrate})
        installDimensionFilter(rate, rates, metric);
    for (QLineEdit* number : {m_ui->angle, m_ui->stepover})
        installNumberFilter(number, context);

    setDimensionText(m_ui->diameter, metric, -1, m_tool->diameter());
    // The field shows the whole included angle: 45 in the record appears as 90, and writeBack
    // halves it again.
    setNumberText(m_ui->angle, 3, 2 * m_tool->angle());
    setDimensionText(m_ui->plungerate, metric, -1, m_tool->plungerate());
    setDimensionText(m_ui->slotFeedrate, metric, -1, m_tool->slotFeedrate());
    setDimensionText(m_ui->slotDepth, metric, -1, m_tool->slotDepth());
    setDimensionText(m_ui->finishAllowance, metric, -1, m_tool->finishAllowance());
    setDimensionText(m_ui->surfaceFeedrate, metric, -1, m_tool->surfacingFeedrate());
    setNumberText(m_ui->stepover, 3, m_tool->surfacingStepover());
    setIntText(m_ui->slotRpm, m_tool->slotRpm());
    setIntText(m_ui->surfaceRpm, m_tool->surfacingRpm());

    // The setters of a read-only record ignore every value, so Ok would report a change that never
    // happened.
    m_ui->okButton->setEnabled(!m_tool->readOnly());

    connect(m_ui->okButton, &QPushButton::clicked, this, &ToolDialog::onOk);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ToolDialog::~ToolDialog() = default;

void ToolDialog::onOk()
{
    // Tested again here because onOk is a public slot and can be called without the button.
    if (m_tool->readOnly())
        return;
    if (!checkRanges() || !checkIntegers())
        return;
    // Must precede accept(), since editToolDialog's callers take an accepted dialog to mean the
    // record already holds the new values.
    writeBack();
    accept();
}

bool ToolDialog::checkRanges()
{
    // min and max apply to the number as shown, before m_unitFactor: a finish allowance limit of 4
    // admits 4 mm on a metric tool and 4 in, stored as 101.6, on an inch one.
    struct Range
    {
        QLineEdit* edit;
        QLabel* label;
        double min;
        double max;
    };
    // The same limits in inches and millimetres: they are loose bounds against typing slips.
    const Range ranges[] = {
        {m_ui->diameter, m_ui->labelDiameter, 0.001, 100},
        {m_ui->angle, m_ui->labelAngle, 0, 160},
        {m_ui->plungerate, m_ui->labelPlunge, 0.5, 10000},
        {m_ui->slotFeedrate, m_ui->labelFeed, 0.5, 10000},
        {m_ui->slotDepth, m_ui->labelDepth, 0.001, 10000},
        {m_ui->finishAllowance, m_ui->labelFinishAllowance, 0, 4},
        {m_ui->surfaceFeedrate, m_ui->labelFeed3d, 0.5, 10000},
        {m_ui->stepover, m_ui->labelStepover3d, 0.1, 100},
    };
    for (const Range& range : ranges) {
        // A stored angle outside the limits must not block Ok when the user has no way to change
        // it.
        if (!range.edit->isEnabled())
            continue;
        // Needed only for the call; writeBack reads the fields again.
        double value = 0;
        if (!readNumberField(this, range.edit, value, range.label, false, range.min, range.max))
            return false;
    }
    return true;
}

bool ToolDialog::checkIntegers()
{
    for (QLineEdit* edit : {m_ui->toolNumber, m_ui->slotRpm, m_ui->surfaceRpm}) {
        QString text = edit->text();
        int pos = 0;
        // validate() takes text and position by reference, hence the local copies. Anything short
        // of Acceptable is refused, including the Intermediate state of half-typed numbers.
        if (edit->validator()->validate(text, pos) != QValidator::Acceptable) {
            edit->selectAll();
            edit->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void ToolDialog::writeBack()
{
    qvTool& tool = *m_tool;
    // toInt answers 0 for text it cannot read, so checkIntegers has to pass first. It parses in
    // the C locale, the one the validators use.
    tool.setNumber(m_ui->toolNumber->text().toInt());
    tool.setName(m_ui->name->text());
    tool.setModel(m_ui->model->text());
    tool.setVendor(m_ui->vendor->text());
    tool.setDiameter(numberOf(m_ui->diameter) * m_unitFactor);
    // The record keeps half the included angle; a disabled field still holds the record's own.
    tool.setAngle(numberOf(m_ui->angle) / 2);
    // Rates share the length factor because both units are per minute: 10 in/min is stored as 254
    // mm/min.
    tool.setPlungerate(numberOf(m_ui->plungerate) * m_unitFactor);
    tool.setSlotFeedrate(numberOf(m_ui->slotFeedrate) * m_unitFactor);
    tool.setSlotRpm(m_ui->slotRpm->text().toInt());
    tool.setSlotDepth(numberOf(m_ui->slotDepth) * m_unitFactor);
    tool.setFinishAllowance(numberOf(m_ui->finishAllowance) * m_unitFactor);
    tool.setSurfacingFeedrate(numberOf(m_ui->surfaceFeedrate) * m_unitFactor);
    tool.setSurfacingRpm(m_ui->surfaceRpm->text().toInt());
    tool.setSurfacingStepover(numberOf(m_ui->stepover));
}

bool editToolDialog(QWidget* parent, const std::shared_ptr<qvTool>& tool)
{
    ToolDialog dialog(parent, tool);
    // The record is edited in place, so a caller that may have to take the change back needs a
    // copy made beforehand.
    return dialogrunner::runModal(&dialog) == QDialog::Accepted && !tool->readOnly();
}

std::shared_ptr<qvTool> makeNewTool(int type, bool metric)
{
    auto tool = std::make_shared<qvTool>();
    *tool = QuarvelApp::defaultTool();
    // Comes before the other setters, which a read-only record ignores; the copy may have brought
    // that flag along.
    tool->setReadOnly(false);
    tool->setType(type);
    tool->setDisplayMm(metric);
    // 45 is the half angle of a 90 degree tool. Other types keep the default tool's angle.
    if (type == qvTool::Vee || type == qvTool::Engraver)
        tool->setAngle(45);
    tool->setName(QString());
    tool->setNumber(10);
    return tool;
}

std::shared_ptr<qvTool> newToolDialog(QWidget* parent, int type, bool metric)
{
    // The record belongs to no library yet; adding it to one is left to the caller.
    std::shared_ptr<qvTool> tool = makeNewTool(type, metric);
    if (!editToolDialog(parent, tool))
        return nullptr;
    return tool;
}
