/*
 * Reads a DXF file, converts it to an import set, asks for options in a modal dialog and applies
 * the set to the document. Unlike the parameter, m_doc can become null while the dialog is open,
 * and that is how a forced end is noticed. After each stage during which the program may close,
 * the code tests for it before using the window or document further.
 */
#include "commands/files/import/CmdImportDXF.h"

#include "commands/files/import/DxfImportDialog.h"
#include "commands/files/import/DxfImportSet.h"
#include "commands/files/import/ImportSupport.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "import/DxfImport.h"
#include "shell/QuarvelApp.h"
#include "widgets/DialogRunner.h"

#include <QFileInfo>
#include <QPointer>

namespace {

CmdImportDXF theCmdImportDXF;

} // namespace

CmdImportDXF::CmdImportDXF() : CadCommandEx(UndoBlocked) {}

void CmdImportDXF::forceEnd()
{
    // Nothing is interrupted here; doRunCommand finds the null once the dialog has closed and ends
    // as if cancelled.
    if (isRunning())
        m_doc = nullptr;
}

CommandResult CmdImportDXF::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    m_window = window;
    m_doc = doc;
    // Its destructor clears both members on every return below, so no exit has to do so itself.
    struct Forget
    {
        CmdImportDXF* command;
        ~Forget()
        {
            command->m_window = nullptr;
            command->m_doc = nullptr;
        }
    } forget{this};

    QString path = context.parameters.value(0);
    if (path.isEmpty())
        path = importsupport::chooseImportFile(window, QStringLiteral("DXF Files (*.dxf)"));
    if (path.isEmpty())
        return CommandResult::error("No filename given.");
    if (!QFileInfo::exists(path))
        return CommandResult::error("File does not exist.");

    DxfImportSet set;
    {
        const importlib::ImportResult result = importlib::DxfImport::readFile(path.toUtf8().toStdString());
        if (result.root.children.empty())
            return CommandResult::failure(result.warnings.empty() ? std::string("No geometry found in file.")
                                                                  : result.warnings.front());
        set = DxfImportSet::convert(result);
    }
    // A second test is needed because a tree with children can still convert to an empty set.
    if (set.isEmpty())
        return CommandResult::error("No geometry found in file.");

    // On the heap: closing the program deletes the window and the dialog with it.
    QPointer<DxfImportDialog> dialog =
        new DxfImportDialog(window ? window->widget() : nullptr, set, doc && doc->displayMM());
    // Closing the dialog when the program ends makes the modal run return, so that this function
    // can finish.
    const QMetaObject::Connection closer =
        connect(this, &CadCommandEx::programEnding, dialog, &QDialog::close);
    const int code = dialogrunner::runModal(dialog);
    DxfImportOptions options;
    // The QPointer is null if the dialog was deleted along with its parent window; deleting it
    // again would then be wrong, and the options keep their defaults.
    if (dialog) {
        disconnect(closer);
        options = dialog->options();
        delete dialog;
    }
    if (isProgramClosing() || !m_doc || code != QDialog::Accepted)
        return CommandResult::ended();

    set.apply(m_doc, options);
    // Compared with case: the window passes the name as this command lists it.
    if (context.name != QLatin1String("InsertDXF"))
        m_doc->clearUndo();
    if (isProgramClosing())
        return CommandResult::ended();

    if (QuarvelApp* app = QuarvelApp::instance())
        app->setLastImportFolder(path);
    importsupport::fitViewToJob(window);
    // Joining is left to a command chained through the result, and only when there are open
    // vectors and the user asked for it.
    if (set.openCount > 0 && options.tryJoin)
        return CommandResult::success("Join");
    return CommandResult::success();
}
