#pragma once
// The replaceable parts of the command prompts (CadCommandUtils): the expression entry of the
// length prompt, the choice of one layer and the import commands' file dialog, each behind one
// function, and the start text of the length prompt.

#include <QString>

#include <functional>
#include <memory>

class CADDoc;
class ExpressionContext;
class QLineEdit;
class QWidget;

namespace commandprompts {

// Gives the length prompt's field the forms' dimension filter: "=" evaluates typed arithmetic in
// place. OK evaluates whatever the field holds.
void attachLengthFilter(QLineEdit* edit, const std::shared_ptr<ExpressionContext>& context, bool metric);

// Asks for one layer of the document in the layer chooser (its rows show colour, visibility, lock
// and name). True with a layer chosen, its identifier in layerId; false when cancelled.
bool chooseLayer(QWidget* parent, CADDoc* doc, QString& layerId);

// The file dialog of the import and image commands: the path chosen, empty when cancelled. By default
// QFileDialog::getOpenFileName.
QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
using OpenFilePrompt = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                             const QString& filter)>;
// An empty prompt brings the dialog back. Returns the prompt installed before.
OpenFilePrompt setOpenFilePrompt(OpenFilePrompt prompt);

// A start value as the length prompt shows it: fixed notation, at most four decimals, trailing
// zeros and a trailing point removed ("152.4", "1000", "1").
QString lengthText(double shownValue);

} // namespace commandprompts
