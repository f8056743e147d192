#include "forms/FormFields.h"

#include "forms/EvaluateExpression.h"

#include "base/numeric.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdlib>

namespace {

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

void setTextBlocked(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

} // namespace

void showErrorMessage(QWidget* parent, const QString& message, const QString& title)
{
    if (const MessageBoxHandler& handler = messageBoxHandler()) {
        handler(parent, message, title);
        return;
    }
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setInformativeText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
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
    MessageBoxHandler previous = std::move(messageBoxHandler());
    messageBoxHandler() = std::move(handler);
    return previous;
}

bool askYesNo(QWidget* parent, const QString& text, const QString& informativeText)
{
    if (const QuestionHandler& handler = questionHandler())
        return handler(parent, text, informativeText);
    QMessageBox box(parent);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QuestionHandler setQuestionHandler(QuestionHandler handler)
{
    QuestionHandler previous = std::move(questionHandler());
    questionHandler() = std::move(handler);
    return previous;
}

QString formatFixed(double value, int decimals)
{
    const int digits = std::abs(decimals);
    // QString::number ignores the locale, so the point is always a point.
    QString text = QString::number(value, 'f', digits);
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
    if (decimals < 0)
        decimals = metric ? 3 : 4;
    setTextBlocked(edit, formatFixed(metric ? lengthMM : lengthMM / 25.4, decimals));
}

void setNumberText(QLineEdit* edit, int decimals, double value)
{
    setTextBlocked(edit, formatFixed(value, decimals < 0 ? 3 : decimals));
}

void setIntText(QLineEdit* edit, int value)
{
    const QString text = formatInt(value);
    if (edit->text() != text)
        edit->setText(text);
}

bool readNumberInRange(QWidget* parent, QLineEdit* edit, double& out, const QString& label, bool clamp,
                       double min, double max)
{
    EvaluateExpression evaluate;
    QCoreApplication::sendEvent(edit, &evaluate);

    const double value = vx::StrToDouble(edit->text().toUtf8().constData());
    if (!(min > value || value > max)) {
        out = value;
        return true;
    }
    const QString message =
        QStringLiteral("'%1' must be between %2 and %3 ").arg(label).arg(min, 0, 'f', 3).arg(max, 0, 'f', 3);
    out = std::clamp(value, min, max);
    if (clamp) {
        setNumberText(edit, 3, out);
        return true;
    }
    // Blocked while the box has the focus, so that leaving the field sends no editing signals.
    const QSignalBlocker blocker(edit);
    showError(parent, message);
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
    return false;
}

bool readNumberField(QWidget* parent, QLineEdit* edit, double& out, const QLabel* label, bool clamp,
                     double min, double max)
{
    return readNumberInRange(parent, edit, out, label->text(), clamp, min, max);
}
