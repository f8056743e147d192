#pragma once
// Putting values into form fields and reading them back with range checks. The helpers hold no
// state: the caller passes the widget, the units and the range on every call.
//
// Shown values stay exact: a writer leaves on the line edit the text it wrote and the value behind
// it, and a reader that finds the field still showing that text, unedited, takes that value instead
// of the rounded digits (a 5 mm length shown as 0.1969 in reads back 5 mm, not 5.00126 mm).

#include <QString>

#include <functional>
#include <memory>

class CADDoc;
class ExpressionContext;
class Parameter;
class QAbstractButton;
class QAbstractSlider;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QSpinBox;
class QWidget;
class qvTool;
struct LengthLimit;
struct ToolpathSelection;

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

// The main window's plain box: the title is both window title and main text, the message the
// informative text, one OK button. Goes through the same handler as showErrorMessage.
void showPlainMessage(QWidget* parent, const QString& message, const QString& title);

// A modal Yes/No question, No the default; true for Yes.
bool askYesNo(QWidget* parent, const QString& text, const QString& informativeText);
// Answers the questions in place of the user (tests); an empty handler brings the box back.
using QuestionHandler =
    std::function<bool(QWidget* parent, const QString& text, const QString& informativeText)>;
QuestionHandler setQuestionHandler(QuestionHandler handler);
// A titled Yes/No question (QMessageBox::question); true for Yes. The question handler receives
// the title as its text and the question as its informative text.
bool askTitledYesNo(QWidget* parent, const QString& title, const QString& text);

// Fixed notation with |decimals| digits and a point, whatever the locale; a negative value that
// rounds to zero shows without its sign.
QString formatFixed(double value, int decimals);
QString formatInt(int value);

// ---- Writers

// A length in millimetres shown in millimetres or inches; decimals < 0 means 3 (mm) or 4 (inch).
// The text is replaced only when it differs, with the edit's signals blocked.
void setDimensionText(QLineEdit* edit, bool metric, int decimals, double lengthMM);
// The same text, always set, with the label's signals blocked.
void setDimensionLabel(QLabel* label, bool metric, int decimals, double lengthMM);
// decimals < 0 means 3; set only when it differs, signals blocked.
void setNumberText(QLineEdit* edit, int decimals, double value);
// Set only when it differs; signals are not blocked, so a new value sends textChanged.
void setIntText(QLineEdit* edit, int value);
void setIntLabel(QLabel* label, int value);
// setText only when the text differs; signals not blocked.
void setTextIfChanged(QLineEdit* edit, const QString& text);
// A plain number in the display units, an expression as typed; always set, signals blocked.
void setExpressionText(QLineEdit* edit, const Parameter& parameter, bool metric);
// "mm" or "in".
void setUnitsLabel(QLabel* label, bool metric);
void setSpinValue(QSpinBox* spin, int value);
void setComboIndex(QComboBox* combo, int index);
void setButtonChecked(QAbstractButton* button, bool checked);
void setGroupChecked(QGroupBox* group, bool checked);
// The value truncated toward zero (and kept inside the int range).
void setSliderValue(QAbstractSlider* slider, double value);

// ---- Readers without a check; none shows a message

// The leading number of the text, × 25.4 when not metric. Always true.
bool readDimension(const QLineEdit* edit, double& lengthMM, bool metric);
// The leading number of the text. Always true.
bool readNumber(const QLineEdit* edit, double& value);
// QString::toInt of the text (0 when it is not an integer); toInt's success flag.
bool readInt(const QLineEdit* edit, int& value);
void readText(const QLineEdit* edit, QString& text);
// Parameter::fromEditString of the text with the context; its result.
bool readExpression(const QLineEdit* edit, const std::shared_ptr<ExpressionContext>& context, Parameter& out);
bool readSpinValue(const QSpinBox* spin, int& value);
bool readSpinValue(const QSpinBox* spin, double& value);
bool readSliderValue(const QAbstractSlider* slider, double& value);
void readComboIndex(const QComboBox* combo, int& index);
// Whether the index is not 0.
void readComboIndex(const QComboBox* combo, bool& notFirst);
void readButtonChecked(const QAbstractButton* button, bool& checked);
void readGroupChecked(const QGroupBox* group, bool& checked);

// ---- Range readers. True when the value is accepted; on false the caller keeps its form open.
// The field is evaluated first (EvaluateExpression): a text its expression filter cannot evaluate
// is refused as "Error in '<label>', <error>" and left as typed, out untouched, never read by the
// digits it starts with. A field without a filter is read as it stands.
// Out of range without clamp: the "Error" box names the field, whose text is left as typed, then
// selected and focused; its signals stay blocked meanwhile. With clamp the clamped value is written
// back and accepted. out holds the clamped value either way.

// The field is evaluated first (EvaluateExpression), then its leading number read as a length;
// the interval of the display units applies, the inch one compared after × 25.4.
bool readDimensionInRange(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric,
                          const QString& label, bool clamp, double minMM, double maxMM, double minIn,
                          double maxIn);
// The same with the bounds of a job length.
bool readDimensionInRange(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric,
                          const QString& label, const LengthLimit& limit);
// Named by the label's current text.
bool readDimensionField(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric, const QLabel* label,
                        bool clamp, double minMM, double maxMM, double minIn, double maxIn);
// Without clamp; a field that is not visible in its window is skipped (true, out untouched).
bool readDimensionNamed(QWidget* parent, QLineEdit* edit, double& lengthMM, bool metric, const QString& label,
                        double minMM, double maxMM, double minIn, double maxIn);
// The text is taken into the parameter and evaluated with the context, whose unit flag gives the
// display units. A text that does not evaluate is reported as "Error in '<label>', <error>".
// Out of range and acceptOutOfRange: accepted as it is. Nothing is ever written into the field.
bool readExpressionDimensionInRange(QWidget* parent, QLineEdit* edit,
                                    const std::shared_ptr<ExpressionContext>& context, Parameter& out,
                                    const QString& label, bool acceptOutOfRange, double minMM, double maxMM,
                                    double minIn, double maxIn);
// The inch interval derived from the millimetre one: down to 0.01 in, up to whole inches.
bool readExpressionDimensionNamed(QWidget* parent, QLineEdit* edit,
                                  const std::shared_ptr<ExpressionContext>& context, Parameter& out,
                                  const QString& label, bool acceptOutOfRange, double minMM, double maxMM);
bool readNumberInRange(QWidget* parent, QLineEdit* edit, double& out, const QString& label, bool clamp,
                       double min, double max);
bool readNumberField(QWidget* parent, QLineEdit* edit, double& out, const QLabel* label, bool clamp,
                     double min, double max);
// Without clamp; a field that is not visible in its window is skipped (true, out untouched).
bool readNumberNamed(QWidget* parent, QLineEdit* edit, double& out, const QString& label, double min,
                     double max);
// A text that is not an integer reads as 0 and then meets the range test.
bool readIntInRange(QWidget* parent, QLineEdit* edit, int& out, int min, int max, const QString& label,
                    bool clamp);
bool readIntField(QWidget* parent, QLineEdit* edit, int& out, int min, int max, const QLabel* label,
                  bool clamp);
// Reads the spin box's value; no evaluation event.
bool readSpinInRange(QWidget* parent, QSpinBox* spin, int& out, int min, int max, const QString& label,
                     bool clamp);
bool readSpinField(QWidget* parent, QSpinBox* spin, int& out, int min, int max, const QLabel* label,
                   bool clamp);

// ---- Checks without evaluation and without a parent for the box; bounds with 4 decimals.

// Evaluates the field as a range reader does before a check reads it; a text its filter cannot
// evaluate is refused as "Error in '<label>', <error>" in the checks' manner, left as typed.
bool evaluateChecked(QLineEdit* edit, const QString& label);

bool validateDimensionField(QLineEdit* edit, bool metric, const QString& label, double& lengthMM,
                            double minMM, double maxMM);
bool validateNumberField(QLineEdit* edit, const QString& label, double& out, double min, double max);
// A text that is not an integer is reported by the text itself: "'2.5' is not a number".
bool validateIntField(QLineEdit* edit, int min, int max, const QString& label, int& out);
// A vee cutter has an angle above 0; otherwise the "Error" box says so.
bool checkVeeCutter(const qvTool& tool, const QString& label);

// The inch bounds that readExpressionDimensionNamed derives: whole steps toward zero / away from it.
double snapDownInches(double mm, double step);
double snapUpInches(double mm, double step);

// ---- Widget helpers

// Point size 20, bold; a label title wraps its words.
void setTitleFont(QWidget* title);
// A picture button: the image as the border image, size pixels square, no text.
void setIconButton(QAbstractButton* button, const QString& imagePath, int size = 32);
// Fits the dialog to its contents and drops the "?" button from its title bar.
void fixDialogSize(QWidget* dialog);
// Enables or disables every widget of the layout and its nested layouts; null does nothing.
void setEnabledRecursive(QLayout* layout, bool enabled);
// "1 Vector selected", "3 Vectors from layer "A"": the vectors a toolpath works on.
void setVectorSelectionText(QLabel* label, const CADDoc* doc, const ToolpathSelection& selection);

// ---- The exact value behind a field, while it still shows what a writer put there unedited.

// The length in millimetres when the field shows a length written in these units (or a number).
bool untouchedLength(const QLineEdit* edit, bool metric, double& lengthMM);
// The number behind the text (a length counts in its shown units).
bool untouchedNumber(const QLineEdit* edit, double& value);
