/*
 * Holds one replaceable function each for modal dialogs, text prompts and menus, and sends a call
 * to the installed one or, while that is empty, to Qt's own blocking call. Each setter hands back
 * the function it displaced, so a caller can restore it later. The three are shared by the whole
 * program without a lock, so set them on the thread that runs the dialogs.
 */
#include "widgets/DialogRunner.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>

#include <utility>

namespace {

// Handed out by reference: the setter must write the very object runModal reads.
dialogrunner::ModalRunner& modalRunner()
{
    static dialogrunner::ModalRunner runner;
    return runner;
}

dialogrunner::TextPrompt& textPrompt()
{
    static dialogrunner::TextPrompt prompt;
    return prompt;
}

dialogrunner::MenuChooser& menuChooser()
{
    static dialogrunner::MenuChooser chooser;
    return chooser;
}

} // namespace

int dialogrunner::runModal(QDialog* dialog)
{
    // Answered before the runner is consulted, so an installed runner never receives null.
    if (!dialog)
        return QDialog::Rejected;
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog->exec();
}

dialogrunner::ModalRunner dialogrunner::setModalRunner(ModalRunner runner)
{
    // Moving leaves the stored function in an unspecified state until the next line assigns it.
    ModalRunner previous = std::move(modalRunner());
    modalRunner() = std::move(runner);
    return previous;
}

bool dialogrunner::promptText(QWidget* parent, const QString& label, const QString& initialText,
                              QString& answer)
{
    return promptText(parent, QString(), label, initialText, answer);
}

bool dialogrunner::promptText(QWidget* parent, const QString& title, const QString& label,
                              const QString& initialText, QString& answer)
{
    if (textPrompt())
        return textPrompt()(parent, label, initialText, answer);
    bool ok = false;
    // A cancel overwrites answer too, with a null string; initialText is not kept.
    answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initialText, &ok);
    return ok;
}

dialogrunner::TextPrompt dialogrunner::setTextPrompt(TextPrompt prompt)
{
    TextPrompt previous = std::move(textPrompt());
    textPrompt() = std::move(prompt);
    return previous;
}

QAction* dialogrunner::runMenu(QMenu* menu, const QPoint& globalPosition)
{
    if (!menu)
        return nullptr;
    if (menuChooser())
        return menuChooser()(menu, globalPosition);
    return menu->exec(globalPosition);
}

dialogrunner::MenuChooser dialogrunner::setMenuChooser(MenuChooser chooser)
{
    MenuChooser previous = std::move(menuChooser());
    menuChooser() = std::move(chooser);
    return previous;
}
