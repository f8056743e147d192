/*
 * Browses a library of drawings and inserts the chosen one into the document as SVG. The library
 * belongs to the single command instance below, which the static functions also use, so other
 * callers share it. Each run first makes sure it is indexed, then shows the dialog, and loads the
 * drawing only after the dialog has closed.
 */
#include "commands/files/CmdLibrary.h"

#include "commands/files/import/ImportSupport.h"

#include "canvas/CommandWindow.h"
#include "docfile/DocLoaders.h"
#include "library/Library.h"
#include "library/LibraryDialog.h"
#include "shell/QuarvelApp.h"

#include <QCoreApplication>
#include <QDialog>
#include <QProgressDialog>

namespace {

CmdLibrary theCmdLibrary;

// Indexing runs on the GUI thread: each step shows its place and lets the window breathe.
Library::Progress progressOf(QProgressDialog* dialog)
{
    // The maximum is set at index 0 only, which lets one dialog serve two passes with different
    // totals.
    return [dialog](int index, int total) {
        if (index == 0)
            dialog->setMaximum(total);
        dialog->setValue(index);
        QCoreApplication::processEvents();
    };
}

} // namespace

CmdLibrary::CmdLibrary() : CadCommandEx(UndoBlocked) {}

void CmdLibrary::forceEnd()
{
    if (isRunning())
        m_doc = nullptr;
}

std::shared_ptr<Library> CmdLibrary::library()
{
    return theCmdLibrary.m_library;
}

void CmdLibrary::InitializeLibrary(CommandWindow* parent)
{
    QuarvelApp* app = QuarvelApp::instance();
    const QString userFolder = app->libraryFolder();
    // Kept for the process; built again only when the data folder has moved under it, so that
    // drawings never go to a folder the application no longer uses.
    if (theCmdLibrary.m_library && theCmdLibrary.m_library->userFolder() == userFolder)
        return;
    auto library = std::make_shared<Library>(app->libraryCacheFolder());
    // Stored before it is filled: code that calls library() from an event handled during indexing
    // gets this same object, still incomplete.
    theCmdLibrary.m_library = library;

    auto* progress = new QProgressDialog(parent ? parent->widget() : nullptr);
    progress->setLabelText(QObject::tr("Indexing library..."));
    // Removes the cancel button, as the indexing passes offer no way to stop. The zero duration
    // below shows the dialog without Qt's usual delay.
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(0);
    progress->show();
    library->indexDatabase(app->openLibraryDatabase(), progressOf(progress));
    progress->setLabelText(QObject::tr("Indexing user library..."));
    library->indexFolder(userFolder, progressOf(progress));
    progress->hide();
    progress->deleteLater();
}

CommandResult CmdLibrary::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    InitializeLibrary(window);
    m_window = window;
    m_doc = doc;

    auto* dialog = new LibraryDialog(window ? window->widget() : nullptr);
    dialog->setLibrary(m_library);
    const int result = execDialog(dialog);
    // Copied out while the dialog still exists; it is deleted later, from the event loop.
    const QString svg = dialog->selectedSvg();
    dialog->deleteLater();

    // Accepting without a drawing, or without a document, inserts nothing and still counts as
    // success.
    if (result == QDialog::Accepted && !svg.isEmpty() && doc) {
        QStringList images;
        bool hasText = false;
        const bool inserted = DocLoaders::loadSvgString(doc, svg, images, hasText);
        // Checked right after loading, so that the view is not touched once the program is
        // closing.
        if (isProgramClosing()) {
            m_doc = nullptr;
            return CommandResult::ended();
        }
        if (inserted)
            importsupport::fitViewToJob(window);
    }
    m_doc = nullptr;
    return CommandResult::success();
}
