/*
 * Sorts a 2D file by the ending of its path: a DXF is handed on to another command through the
 * returned result, and anything else is imported here by DocLoaders::importFile. The path is the
 * first parameter or, without one, the user's choice in a file dialog.
 */
#include "commands/files/import/CmdImport2D.h"

#include "commands/files/import/ImportSupport.h"

#include "canvas/CommandWindow.h"
#include "docfile/DocLoaders.h"
#include "shell/QuarvelApp.h"

namespace {

CmdImport2D theCmdImport2D;

} // namespace

CmdImport2D::CmdImport2D() : CadCommandEx(UndoBlocked) {}

void CmdImport2D::forceEnd()
{
    if (isRunning())
        endRun();
}

// May run twice in one run, from forceEnd and again at the end of doRunCommand; m_pane is null by
// the second time, so the pane is not released again.
void CmdImport2D::endRun()
{
    importsupport::releaseView(m_window, this);
    if (m_pane && m_window)
        m_window->releasePane(this);
    m_doc = nullptr;
    m_pane = nullptr;
}

CommandResult CmdImport2D::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    m_window = window;
    m_doc = doc;

    QString path = context.parameters.value(0);
    if (path.isEmpty())
        path = importsupport::chooseImportFile(
            window, QStringLiteral("Vector files (*.dxf *svg *.qvd);;DXF Files (*.dxf);;SVG files (*.svg);;"
                                   "Quarvel files (*.qvd)"));
    if (path.isEmpty()) {
        endRun();
        return CommandResult::error("No filename given.");
    }
    // Any path whose last three letters are dxf, dot or not: the DXF command reads it.
    if (path.endsWith(QLatin1String("dxf"), Qt::CaseInsensitive)) {
        // The run lets go of its view and document before the next command is named.
        endRun();
        return CommandResult::success("InsertDXF", {path});
    }

    const bool imported = DocLoaders::importFile(window, doc, path);
    if (isProgramClosing())
        return CommandResult::ended();
    if (QuarvelApp* app = QuarvelApp::instance())
        app->setLastImportFolder(path);
    // The member is tested instead of the parameter: a forceEnd during the import has cleared it,
    // and the view and warning steps are then left out.
    if (imported && m_doc) {
        importsupport::fitViewToJob(window);
        importsupport::warnOpenVectors(window, m_doc);
    }
    endRun();
    return CommandResult::success();
}
