#pragma once
// The parts of the command prompts (CadCommandUtils) that other commands share: the expression
// entry of the length prompt, the choice of one layer, the import commands' file dialog and the
// start text of the length prompt.

#include <QString>

#include <memory>

class CADDoc;
class CommandWindow;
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

// The file dialog of the import and image commands: the path chosen, empty when cancelled. Asked
// through the window, whose boxes a test answers; the standard dialog when there is no window.
QString openFileName(CommandWindow* window, const QString& caption, const QString& folder,
                     const QString& filter);

// A start value as the length prompt shows it: fixed notation, at most four decimals, trailing
// zeros and a trailing point removed ("152.4", "1000", "1").
QString lengthText(double shownValue);

} // namespace commandprompts
