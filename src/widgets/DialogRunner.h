#pragma once
// How dialogs, panels and commands run their modal children and ask for a line of text. Each goes
// through one replaceable function, so that tests answer without a nested event loop.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace dialogrunner {

// Runs the dialog modally and returns its result; by default QDialog::exec.
int runModal(QDialog* dialog);
using ModalRunner = std::function<int(QDialog*)>;
// An empty runner brings exec back. Returns the runner installed before.
ModalRunner setModalRunner(ModalRunner runner);

// A text prompt with an empty title; false when cancelled. By default QInputDialog::getText.
bool promptText(QWidget* parent, const QString& label, const QString& initialText, QString& answer);
using TextPrompt =
    std::function<bool(QWidget* parent, const QString& label, const QString& initialText, QString& answer)>;
TextPrompt setTextPrompt(TextPrompt prompt);

} // namespace dialogrunner
