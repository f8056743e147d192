#pragma once
// Putting values into form fields and reading them back with range checks. The helpers hold no
// state: the caller passes the widget, the units and the range on every call.

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

// The one modal box through which every form check reports: the message goes into the informative
// text under the given window title.
void showErrorMessage(QWidget* parent, const QString& message, const QString& title);
// showErrorMessage titled "Error".
void showError(QWidget* parent, const QString& message);
// showErrorMessage with an empty title.
void showMessage(QWidget* parent, const QString& message);

// Replaces the modal box, so that tests read the message without a nested event loop. An empty
// handler brings the box back. Returns the handler that was installed before.
using MessageBoxHandler = std::function<void(QWidget* parent, const QString& message, const QString& title)>;
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// A modal Yes/No question, No the default; true for Yes.
bool askYesNo(QWidget* parent, const QString& text, const QString& informativeText);
// Answers the questions in place of the user (tests); an empty handler brings the box back.
using QuestionHandler =
    std::function<bool(QWidget* parent, const QString& text, const QString& informativeText)>;
QuestionHandler setQuestionHandler(QuestionHandler handler);

// Fixed notation with |decimals| digits and a point, whatever the locale; a negative value that
// rounds to zero shows without its sign.
QString formatFixed(double value, int decimals);
QString formatInt(int value);

// A length in millimetres shown in millimetres or inches; decimals < 0 means 3 (mm) or 4 (inch).
// The text is replaced only when it differs, with the edit's signals blocked.
void setDimensionText(QLineEdit* edit, bool metric, int decimals, double lengthMM);
// decimals < 0 means 3; set only when it differs, signals blocked.
void setNumberText(QLineEdit* edit, int decimals, double value);
// Set only when it differs; signals are not blocked, so a new value sends textChanged.
void setIntText(QLineEdit* edit, int value);

// Reads the leading number of the edit's text (after letting its expression be evaluated) and
// checks it against [min, max]. Out of range: with clamp the clamped value is written back and
// accepted; without, the "Error" box names the field, the field is selected and focused, and the
// answer is false. out holds the clamped value either way.
bool readNumberInRange(QWidget* parent, QLineEdit* edit, double& out, const QString& label, bool clamp,
                       double min, double max);
// readNumberInRange named by the label's current text.
bool readNumberField(QWidget* parent, QLineEdit* edit, double& out, const QLabel* label, bool clamp,
                     double min, double max);
