/*
 * Moves values between form widgets and variables, and shows the message boxes that go with
 * refused input. The length and number writers put rounded text in a field and record the exact
 * value beside it; the readers prefer that record, so a field that is filled and read back loses
 * no digits. The range readers for lengths, numbers and integers first have the field's filter
 * evaluate its text, then read it, compare it with the bounds and either clamp it or refuse it
 * with a box and the focus. The checks for lengths and numbers work alike, but leave a plain
 * number as typed. The two replaceable box handlers are state shared by the whole program.
 */
#include "forms/FormFields.h"

#include "document/JobLimits.h"

#include "forms/EvaluateExpression.h"
#include "forms/ShownValue.h"

#include "document/CADDoc.h"
#include "toolpaths/IToolpath.h"
#include "tools/qvTool.h"

#include "base/numeric.h"
#include "cad2d/Parameter.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Lengths are passed about in millimetres; this factor applies where a text or a bound is in
// inches.
constexpr double kMillimetresPerInch = 25.4;

// Returning a reference lets one function serve for reading and replacing the handler. An empty
// handler means that the real box is shown.
MessageBoxHandler& messageBoxHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

QuestionHandler& questionHandler()
{
    static QuestionHandler handler;
    return handler;
}

// Equal text is left alone, since setText would move the cursor and drop the undo history.
void setTextBlocked(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    // The blocker restores the earlier state on leaving, so an edit that the caller had already
    // blocked stays blocked.
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

double leadingNumber(const QLineEdit* edit)
{
    return vx::StrToDouble(edit->text().toUtf8().constData());
}

// Bounds are given by the caller and may come in either order; std::clamp would be undefined then.
double clampTo(double value, double lo, double hi)
{
    // With reversed bounds the second one wins: 7 between 10 and 5 is first raised to 10, then
    // lowered to 5. NaN passes through unchanged, which is why setSliderValue sorts it out
    // beforehand.
    return std::min(std::max(value, lo), hi);
}

QString bound(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// One multi-argument arg each, so that a label holding "%2" is not filled in by the bounds.
QString rangeMessage(const QString& label, const QString& lo, const QString& hi)
{
    return QStringLiteral("'%1' must be between %2 and %3").arg(label, lo, hi);
}

QString rangeMessage(const QString& label, const QString& lo, const QString& hi, const QString& unit)
{
    return QStringLiteral("'%1' must be between %2 and %3 %4").arg(label, lo, hi, unit);
}

QString dimensionText(bool metric, int decimals, double lengthMM)
{
    // A negative count asks for the usual precision of the unit: 25.4 mm reads 25.400 in metric
    // and 1.0000 in inches.
    if (decimals < 0)
        decimals = metric ? 3 : 4;
    return formatFixed(metric ? lengthMM : lengthMM / kMillimetresPerInch, decimals);
}

// The error of a filter that could not evaluate the field; empty when it did or when the field
// has no filter.
QString sendEvaluate(QLineEdit* edit)
{
    EvaluateExpression evaluate;
    // Delivery is complete when sendEvent returns, so the event can live on the stack and its
    // error can be read at once.
    QCoreApplication::sendEvent(edit, &evaluate);
    return evaluate.error;
}

QString evaluationMessage(const QString& label, const QString& error)
{
    return QStringLiteral("Error in '%1', %2").arg(label, error);
}

// The refusal of a range reader: the field sends nothing while the box has the focus, then comes
// back selected and focused. Signals end unblocked whatever they were before.
void refuseField(QWidget* parent, QLineEdit* edit, const QString& message)
{
    // Opening the box takes the focus from the edit, which would otherwise emit editingFinished; a
    // handler that reads the field on that signal would then refuse it a second time.
    edit->blockSignals(true);
    showError(parent, message);
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
    edit->blockSignals(false);
}

// The refusal of a check: no parent for the box, focus before selection.
void refuseChecked(QLineEdit* edit, const QString& message)
{
    edit->blockSignals(true);
    showError(nullptr, message);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    edit->blockSignals(false);
}

bool hiddenInWindow(const QWidget* widget)
{
    // Visibility is judged relative to the window, so a field in a dialog that is not yet on show
    // counts as visible, while one on a hidden page does not.
    return !widget->isVisibleTo(widget->window());
}

// Evaluates the field before a range reader reads it; a text its filter cannot evaluate is refused,
// left as typed.
bool evaluateForReader(QWidget* parent, QLineEdit* edit, const QString& label)
{
    const QString error = sendEvaluate(edit);
    if (error.isEmpty())
        return true;
    refuseField(parent, edit, evaluationMessage(label, error));
    return false;
}

// A check reads a plain number as typed, so that its refusal shows the text unchanged; any other
// text (an expression, a unit, a typo) goes through the field's filter first, so "2*3" is six and
// "5abc" is refused rather than read by its leading digits.
bool evaluateForCheck(QLineEdit* edit, const QString& label)
{
    // Matches 5, 5., .5, 1,25 and -2e3, with blanks allowed at either end. 1/2 and 5 mm do not
    // match and so go to the filter.
    static const QRegularExpression plain(
        QStringLiteral(R"(^\s*[-+]?(\d+([.,]\d*)?|[.,]\d+)([eE][-+]?\d+)?\s*$)"));
    if (plain.match(edit->text()).hasMatch())
        return true;
    const QString error = sendEvaluate(edit);
    if (error.isEmpty())
        return true;
    refuseChecked(edit, evaluationMessage(label, error));
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Message boxes

void showErrorMessage(QWidget* parent, const QString& message, const QString& title)
{
    // With a handler installed no box opens; the handler gets the same arguments and the caller
    // goes on when it returns.
    if (const MessageBoxHandler& handler = messageBoxHandler()) {
        handler(parent, message, title);
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setInformativeText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // A message box computes its own size, so the width is imposed on its labels through the style
    // sheet.
    box.setStyleSheet(QStringLiteral("QLabel{min-width: 400px;}"));
    box.exec();
}

void showError(QWidget* parent, const QString& message)
{
    showErrorMessage(parent, message, QStringLiteral("Error"));
}

void showMessage(QWidget* parent, const QString& message)
{
    showErrorMessage(parent, message, QString());
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // The old handler is moved out before the new one takes its place, and is returned so that the
    // caller can put it back later.
    MessageBoxHandler previous = std::move(messageBoxHandler());
    messageBoxHandler() = std::move(handler);
    return previous;
}

void showPlainMessage(QWidget* parent, const QString& message, const QString& title)
{
    if (const MessageBoxHandler& handler = messageBoxHandler()) {
        handler(parent, message, title);
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle(title);
    // The title also serves as the main text here, whereas showErrorMessage leaves the main text
    // unset.
    box.setText(title);
    box.setInformativeText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setStyleSheet(QStringLiteral("QLabel{min-width: 300px;}"));
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& text, const QString& informativeText)
{
    if (const QuestionHandler& handler = questionHandler())
        return handler(parent, text, informativeText);
    QMessageBox box(parent);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter answers No unless the user moves to Yes, and a box closed without a choice also gives
    // false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QuestionHandler setQuestionHandler(QuestionHandler handler)
{
    QuestionHandler previous = std::move(questionHandler());
    questionHandler() = std::move(handler);
    return previous;
}

bool askTitledYesNo(QWidget* parent, const QString& title, const QString& text)
{
    // The handler gets the title where askYesNo passes its main text, and the text where askYesNo
    // passes the informative one.
    if (const QuestionHandler& handler = questionHandler())
        return handler(parent, title, text);
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// ---------------------------------------------------------------------------------------------
// Formatting and writers

QString formatFixed(double value, int decimals)
{
    // The sign of the count is dropped, so -2 gives two decimals.
    const int digits = std::abs(decimals);
    // QString::number ignores the locale, so the point is always a point.
    QString text = QString::number(value, 'f', digits);
    // A small negative value can round to a signed zero: -0.0004 with three decimals prints as
    // -0.000 and is replaced by 0.000, while -0.001 keeps its sign.
    static const QRegularExpression negativeZero(QStringLiteral("\\-0.0+$"));
    if (negativeZero.match(text).hasMatch())
        text = QString::number(0.0, 'f', digits);
    return text;
}

QString formatInt(int value)
{
    return QString::number(value);
}

void setDimensionText(QLineEdit* edit, bool metric, int decimals, double lengthMM)
{
    setTextBlocked(edit, dimensionText(metric, decimals, lengthMM));
    // The record is renewed even when the text stayed the same, because different lengths can
    // share one rounded text. In inches 10 mm shows as 0.3937, which would read back as 9.99998
    // mm; the record gives back 10.
    ShownValue::record(edit, ShownValue::Kind::Length, lengthMM, metric);
}

void setDimensionLabel(QLabel* label, bool metric, int decimals, double lengthMM)
{
    const QSignalBlocker blocker(label);
    label->setText(dimensionText(metric, decimals, lengthMM));
}

void setNumberText(QLineEdit* edit, int decimals, double value)
{
    setTextBlocked(edit, formatFixed(value, decimals < 0 ? 3 : decimals));
    // The units flag is a filler: untouchedLength and untouchedNumber do not look at it for a
    // plain number.
    ShownValue::record(edit, ShownValue::Kind::Number, value, true);
}

void setIntText(QLineEdit* edit, int value)
{
    // An integer's text is exact, so no record is made. The edit's signals stay on, so a changed
    // text reaches its handlers, unlike with the length and number writers.
    setTextIfChanged(edit, formatInt(value));
}

void setIntLabel(QLabel* label, int value)
{
    label->setText(formatInt(value));
}

void setTextIfChanged(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

void setExpressionText(QLineEdit* edit, const Parameter& parameter, bool metric)
{
    {
        const QSignalBlocker blocker(edit);
        edit->setText(QString::fromStdString(parameter.toEditString(metric)));
    }
    // The parameter itself is kept together with its units, so readExpression can return it
    // without parsing the text again.
    ShownValue::recordParameter(edit, parameter, metric);
}

void setUnitsLabel(QLabel* label, bool metric)
{
    label->setText(metric ? QStringLiteral("mm") : QStringLiteral("in"));
}

void setSpinValue(QSpinBox* spin, int value)
{
    // Signals stay on, so connected handlers run when the value changes. Qt also holds the value
    // within the spin box's own range.
    spin->setValue(value);
}

void setComboIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
}

void setButtonChecked(QAbstractButton* button, bool checked)
{
    button->setChecked(checked);
}

void setGroupChecked(QGroupBox* group, bool checked)
{
    group->setChecked(checked);
}

void setSliderValue(QAbstractSlider* slider, double value)
{
    // A double outside the int range has no int conversion; NaN reads as 0.
    int v = 0;
    // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. A value of 1e12 becomes the
    // largest int, which the slider then limits to its own range.
    if (!std::isnan(value))
        v = static_cast<int>(
            clampTo(std::trunc(value), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    slider->setValue(v);
}

// ---------------------------------------------------------------------------------------------
// Readers

bool untouchedLength(const QLineEdit* edit, bool metric, double& lengthMM)
{
    const ShownValue* shown = ShownValue::find(edit);
    if (!shown)
        return false;
    switch (shown->kind) {
    case ShownValue::Kind::Length:
        // A length recorded in the other units does not answer the question, since the text is
        // then not in the units asked for; the caller falls back to the text.
        if (shown->metric != metric)
            return false;
        lengthMM = shown->value;
        return true;
    case ShownValue::Kind::Number:
        // A plain number takes the units of the caller: 2 means 2 mm in metric and 50.8 mm in
        // inches.
        lengthMM = metric ? shown->value : shown->value * kMillimetresPerInch;
        return true;
    case ShownValue::Kind::Expression:
        // A recorded parameter is handed out by readExpression, not as a bare length.
        break;
    }
    return false;
}

bool untouchedNumber(const QLineEdit* edit, double& value)
{
    const ShownValue* shown = ShownValue::find(edit);
    if (!shown)
        return false;
    switch (shown->kind) {
    case ShownValue::Kind::Length:
        // The value is given in the units on show, so 25.4 mm displayed in inches reads as 1.
        value = shown->metric ? shown->value : shown->value / kMillimetresPerInch;
        return true;
    case ShownValue::Kind::Number:
        value = shown->value;
        return true;
    case ShownValue::Kind::Expression:
        break;
    }
    return false;
}

bool readDimension(const QLineEdit* edit, double& lengthMM, bool metric)
{
    if (untouchedLength(edit, metric, lengthMM))
        return true;
    lengthMM = leadingNumber(edit);
    // Text is taken in the units on show and brought to millimetres: 0.5 in inches gives 12.7.
    if (!metric)
        lengthMM *= kMillimetresPerInch;
    return true;
}

bool readNumber(const QLineEdit* edit, double& value)
{
    if (!untouchedNumber(edit, value))
        value = leadingNumber(edit);
    return true;
}

bool readInt(const QLineEdit* edit, int& value)
{
    bool ok = false;
    // A text that is not an integer, such as 2.5 or an empty one, sets value to 0 as well as
    // returning false.
    value = edit->text().toInt(&ok, 10);
    return ok;
}

void readText(const QLineEdit* edit, QString& text)
{
    text = edit->text();
}

bool readExpression(const QLineEdit* edit, const std::shared_ptr<ExpressionContext>& context, Parameter& out)
{
    const bool metric = context ? context->metric : true;
    const ShownValue* shown = ShownValue::find(edit);
    // The kept parameter is valid for the units it was shown in; once the context has changed
    // units, the text is parsed instead.
    if (shown && shown->parameter && shown->metric == metric) {
        out = *shown->parameter;
        return true;
    }
    return out.fromEditString(context, edit->text().toStdString());
}

bool readSpinValue(const QSpinBox* spin, int& value)
{
    value = spin->value();
    return true;
}

bool readSpinValue(const QSpinBox* spin, double& value)
{
    value = spin->value();
    return true;
}

bool readSliderValue(const QAbstractSlider* slider, double& value)
{
    value = slider->value();
    return true;
}

void readComboIndex(const QComboBox* combo, int& index)
{
    index = combo->currentIndex();
}

void readComboIndex(const QComboBox* combo, bool& notFirst)
{
    // A combo without a selection has index -1 and so reads as true.
    notFirst = combo->currentIndex() != 0;
}

void readButtonChecked(const QAbstractButton* button, bool& checked)
{
    checked = button->isChecked();
}

void readGroupChecked(const QGroupBox* group, bool& checked)
{
    checked = group->isChecked();
}

// ---------------------------------------------------------------------------------------------
// Range readers

bool readDimensionInRange(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric,
                          const QString& label, bool clamp, double minMM, double maxMM, double minIn,
                          double maxIn)
{
    if (!evaluateForReader(parent, edit, label))
        return false;
    double value = 0.0;
    // The value is read into a local, so lengthMM is not touched before the range has been judged.
    readDimension(edit, value, metric);

    // Each unit has its own pair of bounds, so both can be round figures; the comparison is made
    // in millimetres, and a value equal to a bound is accepted.
    const double lo = metric ? minMM : minIn * kMillimetresPerInch;
    const double hi = metric ? maxMM : maxIn * kMillimetresPerInch;
    if (!(lo > value || value > hi)) {
        lengthMM = value;
        return true;
    }
    const QString message =
        rangeMessage(label, bound(metric ? minMM : minIn, 3), bound(metric ? maxMM : maxIn, 3),
                     metric ? QStringLiteral("mm") : QStringLiteral("in"));
    // The nearest bound is stored even when the field is refused below, so after a false result
    // lengthMM may differ from what it held before.
    lengthMM = clampTo(value, lo, hi);
    if (clamp) {
        edit->blockSignals(true);
        setNumberText(edit, 3, metric ? lengthMM : lengthMM / kMillimetresPerInch);
        edit->blockSignals(false);
        // setNumberText has recorded a plain number, so the length is recorded over it. A bound of
        // 10 mm shows as 0.394 in inches but still reads back as exactly 10.
        ShownValue::record(edit, ShownValue::Kind::Length, lengthMM, metric);
        return true;
    }
    refuseField(parent, edit, message);
    return false;
}

bool readDimensionInRange(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric,
                          const QString& label, const LengthLimit& limit)
{
    // The false is the clamp flag: a value outside such a limit is refused and the text stays.
    return readDimensionInRange(parent, edit, lengthMM, metric, label, false, limit.mm.low, limit.mm.high,
                                limit.lowInch, limit.highInch);
}

bool readDimensionField(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric, const QLabel* label,
                        bool clamp, double minMM, double maxMM, double minIn, double maxIn)
{
    return readDimensionInRange(parent, edit, lengthMM, metric, label->text(), clamp, minMM, maxMM, minIn,
                                maxIn);
}

bool readDimensionNamed(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric, const QString& label,
                        double minMM, double maxMM, double minIn, double maxIn)
{
    // A hidden field passes unread and lengthMM keeps its value, since the user could not see what
    // to correct.
    if (hiddenInWindow(edit))
        return true;
    return readDimensionInRange(parent, edit, lengthMM, metric, label, false, minMM, maxMM, minIn, maxIn);
}

bool readExpressionDimensionInRange(QWidget* parent, QLineEdit* edit,
                                    const std::shared_ptr<ExpressionContext>& context, Parameter& out,
                                    const QString& label, bool acceptOutOfRange, double minMM, double maxMM,
                                    double minIn, double maxIn)
{
    // The expression goes into out before any check, so a refusal can leave the rejected entry
    // there; the caller must go by the result.
    readExpression(edit, context, out);
    bool ok = true;
    std::string error;
    const double value = out.toValue(context, ok, error);
    if (!ok) {
        showError(parent, evaluationMessage(label, QString::fromStdString(error)));
        return false;
    }
    const bool metric = context ? context->metric : true;
    // A plain number is kept to 0.001 mm, so an inch bound typed exactly may land up to half of
    // that outside its millimetre value: 0.001 in is stored as 0.025 mm, not 0.0254.
    const double slack = ExpressionContext::isRegularNumber(out.getString()) ? 0.0005 : 0.0;
    // For a minimum of 0.001 in, lo is 0.0254 - 0.0005 = 0.0249 mm, so the stored 0.025 mm passes.
    const double lo = (metric ? minMM : minIn * kMillimetresPerInch) - slack;
    const double hi = (metric ? maxMM : maxIn * kMillimetresPerInch) + slack;
    // The flag lifts the bounds alone; an expression that does not evaluate has already been
    // refused above.
    if (!(lo > value || value > hi) || acceptOutOfRange)
        return true;
    refuseField(parent, edit,
                rangeMessage(label, bound(metric ? minMM : minIn, 3), bound(metric ? maxMM : maxIn, 3),
                             metric ? QStringLiteral("mm") : QStringLiteral("in")));
    return false;
}

// Turns a millimetre bound into inches and rounds its size toward zero to a multiple of step. 10
// mm is 0.3937 in, or 39 whole steps of 0.01, giving 0.39. A size below one step becomes zero.
double snapDownInches(double mm, double step)
{
    const double sign = mm > 0 ? 1.0 : (mm < 0 ? -1.0 : 0.0);
    return sign * std::floor(std::fabs(mm) / kMillimetresPerInch / step) * step;
}

// The counterpart that rounds away from zero: 300 mm is 11.81 in, which with a step of 1 gives 12,
// and -300 mm gives -12. Zero stays zero because the sign factor is then 0.
double snapUpInches(double mm, double step)
{
    const double sign = mm > 0 ? 1.0 : (mm < 0 ? -1.0 : 0.0);
    return sign * std::max(1.0, std::ceil(std::fabs(mm) / kMillimetresPerInch / step)) * step;
}

bool readExpressionDimensionNamed(QWidget* parent, QLineEdit* edit,
                                  const std::shared_ptr<ExpressionContext>& context, Parameter& out,
                                  const QString& label, bool acceptOutOfRange, double minMM, double maxMM)
{
    // The inch range is derived from the metric one and, for positive bounds, comes out as wide or
    // slightly wider: 1 to 300 mm becomes 0.03 to 12 in.
    return readExpressionDimensionInRange(parent, edit, context, out, label, acceptOutOfRange, minMM, maxMM,
                                          snapDownInches(minMM, 0.01), snapUpInches(maxMM, 1.0));
}

bool readNumberInRange(QWidget* parent, QLineEdit* edit, double& out, const QString& label, bool clamp,
                       double min, double max)
{
    if (!evaluateForReader(parent, edit, label))
        return false;
    double value = 0.0;
    readNumber(edit, value);
    if (!(min > value || value > max)) {
        out = value;
        return true;
    }
    // An empty unit: the message keeps the blank that stands before a unit elsewhere.
    const QString message = rangeMessage(label, bound(min, 3), bound(max, 3), QString());
    out = clampTo(value, min, max);
    if (clamp) {
        edit->blockSignals(true);
        // This writer records the exact bound along with the rounded text, so no second record is
        // needed as it is for a length.
        setNumberText(edit, 3, out);
        edit->blockSignals(false);
        return true;
    }
    refuseField(parent, edit, message);
    return false;
}

bool readNumberField(QWidget* parent, QLineEdit* edit, double& out, const QLabel* label, bool clamp,
                     double min, double max)
{
    return readNumberInRange(parent, edit, out, label->text(), clamp, min, max);
}

bool readNumberNamed(QWidget* parent, QLineEdit* edit, double& out, const QString& label, double min,
                     double max)
{
    // As in readDimensionNamed, a hidden field passes and out keeps its value.
    if (hiddenInWindow(edit))
        return true;
    return readNumberInRange(parent, edit, out, label, false, min, max);
}

bool readIntInRange(QWidget* parent, QLineEdit* edit, int& out, int min, int max, const QString& label,
                    bool clamp)
{
    if (!evaluateForReader(parent, edit, label))
        return false;
    int value = 0;
    // Where an Integer filter is installed, it has rounded the text by now, so a typed 2.5 arrives
    // here as 3.
    readInt(edit, value);
    if (!(value < min || value > max)) {
        out = value;
        return true;
    }
    const QString message = rangeMessage(label, formatInt(min), formatInt(max));
    out = std::min(std::max(value, min), max);
    if (clamp) {
        // This write is not blocked: the edit emits textChanged for the clamped value.
        setIntText(edit, out);
        return true;
    }
    refuseField(parent, edit, message);
    return false;
}

bool readIntField(QWidget* parent, QLineEdit* edit, int& out, int min, int max, const QLabel* label,
                  bool clamp)
{
    return readIntInRange(parent, edit, out, min, max, label->text(), clamp);
}

bool readSpinInRange(QWidget* parent, QSpinBox* spin, int& out, int min, int max, const QString& label,
                     bool clamp)
{
    // A spin box already holds an integer, so there is nothing to evaluate. The range asked for
    // here can be narrower than the widget's own.
    const int value = spin->value();
    if (!(value < min || value > max)) {
        out = value;
        return true;
    }
    const QString message = rangeMessage(label, formatInt(min), formatInt(max));
    out = std::min(std::max(value, min), max);
    if (clamp) {
        const QSignalBlocker blocker(spin);
        spin->setValue(out);
        return true;
    }
    // The same steps as in refuseField, which takes a line edit and cannot serve a spin box.
    spin->blockSignals(true);
    showError(parent, message);
    spin->selectAll();
    spin->setFocus(Qt::OtherFocusReason);
    spin->blockSignals(false);
    return false;
}

bool readSpinField(QWidget* parent, QSpinBox* spin, int& out, int min, int max, const QLabel* label,
                   bool clamp)
{
    return readSpinInRange(parent, spin, out, min, max, label->text(), clamp);
}

// ---------------------------------------------------------------------------------------------
// Checks

bool evaluateChecked(QLineEdit* edit, const QString& label)
{
    // A plain number goes to the filter too, unlike in evaluateForCheck, so a typed 5 may come
    // back as 5.000.
    const QString error = sendEvaluate(edit);
    if (error.isEmpty())
        return true;
    refuseChecked(edit, evaluationMessage(label, error));
    return false;
}

bool validateDimensionField(QLineEdit* edit, bool metric, const QString& label, double& lengthMM,
                            double minMM, double maxMM)
{
    if (!evaluateForCheck(edit, label))
        return false;
    double value = 0.0;
    readDimension(edit, value, metric);
    if (!(minMM > value || value > maxMM)) {
        // The result is written on success alone; a refusal leaves the caller's value as it was,
        // where the range readers store the nearest bound.
        lengthMM = value;
        return true;
    }
    // The bounds are given in millimetres for both units and are converted for the message only:
    // 254 mm reads as 10.0000 inches.
    const double f = metric ? 1.0 : 1.0 / kMillimetresPerInch;
    refuseChecked(edit, rangeMessage(label, bound(minMM * f, 4), bound(maxMM * f, 4),
                                     metric ? QStringLiteral("mm") : QStringLiteral("inches")));
    return false;
}

bool validateNumberField(QLineEdit* edit, const QString& label, double& out, double min, double max)
{
    if (!evaluateForCheck(edit, label))
        return false;
    double value = 0.0;
    readNumber(edit, value);
    if (!(min > value || value > max)) {
        out = value;
        return true;
    }
    refuseChecked(edit, rangeMessage(label, bound(min, 4), bound(max, 4)));
    return false;
}

bool validateIntField(QLineEdit* edit, int min, int max, const QString& label, int& out)
{
    int value = 0;
    // The text is read without asking the filter, so an expression such as 2*3 is refused here, as
    // are 2.5 and an empty field.
    if (!readInt(edit, value)) {
        refuseChecked(edit, QStringLiteral("'%1' is not a number").arg(edit->text()));
        return false;
    }
    if (value < min || value > max) {
        refuseChecked(edit, rangeMessage(label, formatInt(min), formatInt(max)));
        return false;
    }
    out = value;
    return true;
}

bool checkVeeCutter(const qvTool& tool, const QString& label)
{
    // The angle alone decides: any tool with an angle above zero passes, whatever its type.
    if (tool.angle() > 0)
        return true;
    showError(nullptr, label.isEmpty() ? QStringLiteral("Selected tool is not a vee cutter")
                                       : QStringLiteral("'%1' must be a vee cutter").arg(label));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Widget helpers

void setTitleFont(QWidget* title)
{
    // A copy of the present font is changed, so the family and the other traits stay as they are.
    QFont font = title->font();
    font.setPointSize(20);
    font.setWeight(75);
    title->setFont(font);
    // A long title takes a second line in a narrow pane rather than losing its ends.
    if (auto* label = qobject_cast<QLabel*>(title))
        label->setWordWrap(true);
}

void setIconButton(QAbstractButton* button, const QString& imagePath, int size)
{
    // The one size serves as both width and height. The selector confines the image to QPushButton
    // and classes derived from it.
    button->setStyleSheet(QStringLiteral("QPushButton {border-image:url(%1); width: %2px; height: %2px;} "
                                         "QToolTip {border-image: none; } ")
                              .arg(imagePath, QString::number(size)));
    button->setText(QString());
}

void fixDialogSize(QWidget* dialog)
{
    dialog->adjustSize();
    // Changing the window flags hides a widget that is on show, so this belongs before the dialog
    // is shown.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void setEnabledRecursive(QLayout* layout, bool enabled)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // An item may also be a spacer, which is passed over. Child widgets follow the enabled
        // state of their parent, so only nested layouts need the recursion.
        if (QWidget* widget = item->widget())
            widget->setEnabled(enabled);
        else if (QLayout* nested = item->layout())
            setEnabledRecursive(nested, enabled);
    }
}

void setVectorSelectionText(QLabel* label, const CADDoc* doc, const ToolpathSelection& selection)
{
    // Layer names are the user's text, never markup.
    label->setTextFormat(Qt::PlainText);
    // These are layer identifiers despite the member's name, as the lookups below show. When there
    // are any, the single elements of the selection are not counted.
    const QStringList& layerIds = selection.layerNames;
    if (!layerIds.isEmpty()) {
        int n = 0;
        QString name;
        // Without a document the count stays 0 and the name empty.
        if (doc) {
            for (const QString& id : layerIds)
                n += doc->elementsOnLayer(id).size();
            // The vectors of all the layers are added up, but only the first layer is named:
            // layers with 3 and 4 vectors give 7 Vectors under the first one's name.
            name = doc->layer(layerIds.first()).name;
        }
        // The texts go into a single arg call, so a layer name that holds a percent sign and a
        // digit is not filled in again.
        label->setText(QStringLiteral("%1 Vector%2 from layer \"%3\"")
                           .arg(QString::number(n), n == 1 ? QString() : QStringLiteral("s"), name));
        return;
    }
    const int n = selection.elementIds.size();
    label->setText(QStringLiteral("%1 Vector%2 selected")
                       .arg(QString::number(n), n == 1 ? QString() : QStringLiteral("s")));
}
