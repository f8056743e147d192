#pragma once
// How dialogs, panels and commands run their modal children, ask for a line of text and pop up a
// menu. Each goes through one replaceable function, so that tests answer without a nested event loop.

#include <QString>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace dialogrunner {

// Runs the dialog modally and returns its result; by default QDialog::exec.
int runModal(QDialog* dialog);
using ModalRunner = std::function<int(QDialog*)>;
// An empty runner brings exec back. Returns the runner installed before.
ModalRunner setModalRunner(ModalRunner runner);

// A text prompt with an empty title; false when cancelled. By default QInputDialog::getText.
bool promptText(QWidget* parent, const QString& label, const QString& initialText, QString& answer);
// The same under a window title; a replaced prompt is asked as above, without the title.
bool promptText(QWidget* parent, const QString& title, const QString& label, const QString& initialText,
                QString& answer);
using TextPrompt =
    std::function<bool(QWidget* parent, const QString& label, const QString& initialText, QString& answer)>;
TextPrompt setTextPrompt(TextPrompt prompt);

// Shows the menu modally at the global position; the action chosen, or null when the menu was
// closed without a choice. By default QMenu::exec.
QAction* runMenu(QMenu* menu, const QPoint& globalPosition);
using MenuChooser = std::function<QAction*(QMenu* menu, const QPoint& globalPosition)>;
MenuChooser setMenuChooser(MenuChooser chooser);

} // namespace dialogrunner
