/*
 * Turns an expression typed into a line edit into its value, either when the equals key is pressed
 * or when a form sends an EvaluateExpression event. Both paths run from eventFilter to evaluate,
 * which has evaluateText compute the result and then writes it back in the format of the filter's
 * mode. They part after that: a typed equals announces the change and a return press, or starts
 * the timer that brings up the error, while a form's event carries the error back to its sender.
 */
#include "forms/ExpressionEventFilter.h"

#include "forms/EvaluateExpression.h"
#include "forms/FormFields.h"

#include "document/CADDoc.h"

#include "base/require.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <limits>

ExpressionEventFilter::ExpressionEventFilter(QLineEdit* edit, ExpressionContextConstPtr context, bool metric,
                                             int mode)
    : QObject(edit), m_timer(new QTimer(this)), m_context(std::move(context)), m_metric(metric), m_mode(mode)
{
    VX_REQUIRE(edit, "an expression filter needs its line edit");
    VX_REQUIRE(mode >= Dimension && mode <= Integer, "unknown expression filter mode");
    m_timer->setSingleShot(true);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ExpressionEventFilter::onTimer);
    edit->installEventFilter(this);
}

// The delegated constructor runs before the body, so the arguments test doc for null themselves.
// Outside Dimension mode the units flag is simply true, as evaluation does not read it there.
ExpressionEventFilter::ExpressionEventFilter(QLineEdit* edit, CADDoc* doc, int mode)
    : ExpressionEventFilter(edit, doc ? doc->expressionContext() : nullptr,
                            mode == Dimension && doc ? doc->displayMM() : true, mode)
{
    VX_REQUIRE(doc, "a document filter needs its document");
    connect(doc, &CADDoc::expressionContextChagned, this, &ExpressionEventFilter::onExpressionContextChanged);
}

ExpressionEventFilter::ExpressionEventFilter(QLineEdit* edit, ExpressionContextConstPtr context, bool metric)
    : ExpressionEventFilter(edit, std::move(context), metric, Dimension)
{}

ExpressionEventFilter::ExpressionEventFilter(QLineEdit* edit, ExpressionContextConstPtr context)
    : ExpressionEventFilter(edit, std::move(context), true, Number)
{}

QLineEdit* ExpressionEventFilter::lineEdit() const
{
    // The cast yields null while the parent is being torn down and is no longer a line edit, so
    // the callers test the result.
    return qobject_cast<QLineEdit*>(parent());
}

void ExpressionEventFilter::setUnits(bool metric)
{
    // Number and Integer results carry no unit, so there is nothing to switch.
    if (m_mode != Dimension)
        return;
    m_metric = metric;
    // A context of our own: the document's stays as it is.
    m_context = ExpressionContext::create(m_context ? m_context->variables : VariableTable(), metric);
}

void ExpressionEventFilter::onExpressionContextChanged(ExpressionContextConstPtr context)
{
    m_context = std::move(context);
    // A null context leaves the units as they were; evaluation then fails until a context arrives.
    if (m_mode == Dimension && m_context)
        m_metric = m_context->metric;
}

void ExpressionEventFilter::onTimer()
{
    QLineEdit* edit = lineEdit();
    if (!edit)
        return;
    // The posted event comes back through eventFilter, which shows m_message at the edit's top
    // left corner. The event queue owns the event and deletes it.
    QCoreApplication::postEvent(
        edit, new QHelpEvent(QEvent::ToolTip, QPoint(0, 0), edit->mapToGlobal(QPoint(0, 0))));
}

bool ExpressionEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* edit = lineEdit();
    if (!edit || watched != edit)
        return QObject::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        // The equals key is swallowed, so the sign stays out of the text; other keys go on to the
        // edit.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Equal)
            return false;
        evaluate(edit, true);
        return true;
    }
    if (event->type() == EvaluateExpression::kType) {
        // The sender waits for delivery, so it can read the error from the same event object as
        // soon as its call returns.
        static_cast<EvaluateExpression*>(event)->error = evaluate(edit, false);
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        // Without a stored error the edit's own tool tip is left to appear.
        if (m_message.isEmpty())
            return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_message);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ExpressionEventFilter::evaluateText(QLineEdit* edit, double& result, std::string& error) const
{
    error.clear();
    if (!m_context) {
        error = "No expression context";
        return false;
    }
    const std::string text = edit->text().toStdString();
    bool ok = false;
    if (m_mode == Dimension) {
        // A field still showing what a writer put there holds that exact length.
        if (untouchedLength(edit, m_metric, result))
            return true;
        if (m_context->metric == m_metric) {
            result = m_context->evaluate(text, ok, error);
        } else {
            // The context is shared and may have changed units since; we read in the units we show.
            ExpressionContext local = *m_context;
            local.metric = m_metric;
            result = local.evaluate(text, ok, error);
        }
    } else {
        // An Integer field skips the remembered value and goes by the text on show.
        if (m_mode == Number && untouchedNumber(edit, result))
            return true;
        result = m_context->evaluateUnitless(text, ok, error);
    }
    if (ok && !std::isfinite(result)) {
        ok = false;
        error = "The result is not a finite number";
    }
    return ok;
}

QString ExpressionEventFilter::evaluate(QLineEdit* edit, bool typed)
{
    double result = 0.0;
    std::string error;
    if (!evaluateText(edit, result, error)) {
        // After "=" the error shows as a tool tip a moment later; a form's read reports it itself.
        QString message = QString::fromStdString(error);
        // An empty return means success to the callers, so a failure without a text of its own
        // needs a substitute.
        if (message.isEmpty())
            message = QStringLiteral("Invalid Token");
        if (typed) {
            m_message = message;
            // Another failure within the delay restarts the timer, so a single tip shows the
            // latest message.
            m_timer->start();
        }
        return message;
    }
    const QString before = edit->text();
    m_message.clear();
    switch (m_mode) {
    case Dimension:
        // The -1 asks for the usual decimals of the unit, three for millimetres and four for
        // inches.
        setDimensionText(edit, m_metric, -1, result);
        break;
    case Number:
        setNumberText(edit, 3, result);
        break;
    // 2.5 becomes 3 and -2.5 becomes -2, since floor(-2.5 + 0.5) is -2.
    default: {
        // Halves round up; clamped first, as a double beyond the int range has no conversion.
        const double rounded = std::floor(result + 0.5);
        const double lo = std::numeric_limits<int>::min();
        const double hi = std::numeric_limits<int>::max();
        setIntText(edit, static_cast<int>(std::min(std::max(rounded, lo), hi)));
        break;
    }
    }
    if (!typed)
        return QString();
    // The length and number writers block the edit's signals, so the change has to be announced
    // here.
    const QString after = edit->text();
    if (after != before)
        emit edit->textChanged(after);
    // The equals key thus also confirms the field like Return, even when the text stayed the same.
    emit edit->returnPressed();
    // An empty text hides a tip that an earlier failure may still be showing.
    QToolTip::showText(QPoint(), QString());
    return QString();
}

ExpressionEventFilter* installDocDimensionFilter(QLineEdit* edit, CADDoc* doc)
{
    return new ExpressionEventFilter(edit, doc, ExpressionEventFilter::Dimension);
}

ExpressionEventFilter* installDocNumberFilter(QLineEdit* edit, CADDoc* doc)
{
    return new ExpressionEventFilter(edit, doc, ExpressionEventFilter::Number);
}

ExpressionEventFilter* installDocIntegerFilter(QLineEdit* edit, CADDoc* doc)
{
    return new ExpressionEventFilter(edit, doc, ExpressionEventFilter::Integer);
}

ExpressionEventFilter* installDimensionFilter(QLineEdit* edit, ExpressionContextConstPtr context, bool metric)
{
    return new ExpressionEventFilter(edit, std::move(context), metric);
}

ExpressionEventFilter* installNumberFilter(QLineEdit* edit, ExpressionContextConstPtr context)
{
    return new ExpressionEventFilter(edit, std::move(context));
}

ExpressionEventFilter* installIntegerFilter(QLineEdit* edit, ExpressionContextConstPtr context)
{
    // The private constructor is the one that takes a mode together with a bare context, hence the
    // friend declaration. The metric flag has no effect on integers.
    return new ExpressionEventFilter(edit, std::move(context), true, ExpressionEventFilter::Integer);
}
