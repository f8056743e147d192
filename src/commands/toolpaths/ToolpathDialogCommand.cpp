#include "commands/toolpaths/ToolpathDialogCommand.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/LinkedToolpath.h"
#include "toolpaths/ToolpathManager.h"
#include "widgets/DialogRunner.h"

#include <QDialog>
#include <QPointer>

namespace {

// Deletes the dialog on every way out, unless its parent window has taken it along already (the
// program closing under it).
struct DialogOwner
{
    QPointer<QDialog> dialog;
    ~DialogOwner() { delete dialog.data(); }
};

} // namespace

ToolpathDialogCommand::ToolpathDialogCommand(const Texts& texts, Rules rules)
    : ToolpathCommand(texts), m_rules(rules)
{}

ToolpathCommand::Outcome ToolpathDialogCommand::editToolpath(CommandWindow* window, CADDoc* doc,
                                                             bool creating)
{
    int code = QDialog::Rejected;
    {
        DialogOwner owner{makeDialog(window ? window->widget() : nullptr, doc)};
        // The framework's run throws when the program closes under the dialog.
        code = m_rules.closesWithProgram ? execDialog(owner.dialog) : dialogrunner::runModal(owner.dialog);
    }
    if (isProgramClosing())
        return Outcome::ProgramClosing;

    if (code == QDialog::Accepted) {
        if (m_rules.remembersCutDepth) {
            QuarvelApp* app = doc->app() ? doc->app() : QuarvelApp::instance();
            auto* linked = dynamic_cast<LinkedToolpath*>(current().get());
            if (app && linked)
                app->setLastCutDepth(linked->endDepth());
        }
        return Outcome::Accepted;
    }
    if (!creating && m_rules.cancelledEditCounts)
        return Outcome::Accepted;
    // No worker may still use a toolpath that leaves the manager.
    if (creating)
        doc->toolpathManager().finishCalculations();
    rollBack(doc, creating);
    return Outcome::Cancelled;
}
