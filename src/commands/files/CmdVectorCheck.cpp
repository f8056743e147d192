/*
 * Reads a DXF file, has vectorcheck::collect turn its geometry into closed and open polygons, and
 * passes both lists to the document loader. The window and document are held in members during a
 * run, and endRun lets go of the view, the pane and the document.
 */
#include "commands/files/CmdVectorCheck.h"

#include "commands/files/VectorCheckPolygons.h"
#include "commands/files/import/ImportSupport.h"

#include "canvas/CommandWindow.h"
#include "docfile/DocLoaders.h"
#include "import/DxfImport.h"
#include "shell/QuarvelApp.h"

namespace {

CmdVectorCheck theCmdVectorCheck;

} // namespace

CmdVectorCheck::CmdVectorCheck() : CadCommandEx(UndoBlocked) {}

void CmdVectorCheck::forceEnd()
{
    if (isRunning())
        endRun();
}

void CmdVectorCheck::endRun()
{
    importsupport::releaseView(m_window, this);
    if (m_pane && m_window)
        m_window->releasePane(this);
    m_doc = nullptr;
    m_pane = nullptr;
}

CommandResult CmdVectorCheck::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    m_window = window;
    m_doc = doc;

    // Without a parameter value(0) gives an empty string, which leads to the file dialog; an empty
    // path after that means the dialog gave none.
    QString path = context.parameters.value(0);
    if (path.isEmpty())
        path = importsupport::chooseImportFile(window, QStringLiteral("DXF Files (*.dxf)"));
    if (path.isEmpty()) {
        endRun();
        return CommandResult::error("No filename given.");
    }

    vectorcheck::Polygons polygons;
    {
        // No test of its own for a missing file: the reader's warning says it.
        const importlib::ImportResult result = importlib::DxfImport::readFile(path.toUtf8().toStdString());
        // Only the first of the reader's warnings is passed on; the general text stands in when
        // there is none.
        if (result.root.children.empty()) {
            endRun();
            return CommandResult::failure(result.warnings.empty() ? std::string("No geometry found in file.")
                                                                  : result.warnings.front());
        }
        // The polygons are declared outside this block so that the imported tree is freed before
        // the insertion starts.
        polygons = vectorcheck::collect(result);
    }

    const bool inserted = DocLoaders::insertFromPolygons(doc, polygons.closed, polygons.open);
    // Tested before the application and the window are used again, as the program may have begun
    // to close during the insertion.
    if (isProgramClosing())
        return CommandResult::ended();

    if (QuarvelApp* app = QuarvelApp::instance())
        app->setLastImportFolder(path);
    if (inserted) {
        importsupport::fitViewToJob(window);
        importsupport::warnOpenVectors(window, doc);
    }
    endRun();
    // Two empty lists insert nothing: the user is told rather than left with an unchanged design.
    if (!inserted)
        return CommandResult::error("No geometry found in file.");
    return CommandResult::success();
}
