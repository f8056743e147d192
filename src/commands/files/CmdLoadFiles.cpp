/*
 * Shows a dialog of numbered tiles and drops the run's state when it closes. Both the normal
 * return and a forced end go through endRun, which therefore has to tolerate being called twice in
 * one run.
 */
#include "commands/files/CmdLoadFiles.h"

#include "commands/files/import/FileImageList.h"
#include "commands/files/import/ImportSupport.h"

#include "canvas/CommandWindow.h"

#include <QDialog>
#include <QVBoxLayout>

namespace {

CmdLoadFiles theCmdLoadFiles;

} // namespace

CmdLoadFiles::CmdLoadFiles() : CadCommandEx(UndoBlocked) {}

void CmdLoadFiles::forceEnd()
{
    if (isRunning())
        endRun();
}

void CmdLoadFiles::endRun()
{
    // The window is null until the first run and stays set afterwards, whereas document and pane
    // are cleared here, so a repeated call skips the pane.
    if (m_window) {
        importsupport::releaseView(m_window, this);
        if (m_pane)
            m_window->releasePane(this);
    }
    m_doc = nullptr;
    m_pane = nullptr;
}

CommandResult CmdLoadFiles::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_window = window;
    m_doc = doc;

    auto* dialog = new QDialog(window ? window->widget() : nullptr);
    dialog->setWindowTitle(tr("Open Sample File"));
    dialog->setMinimumSize(500, 400);
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new FileImageList(dialog);
    layout->addWidget(list);
    // Counts from 1, giving the titles File 1 to File 5, each with an empty second argument.
    for (int i = 1; i <= kSampleCount; ++i)
        list->addItem(tr("File %1").arg(i), QString());

    execDialog(dialog);
    dialog->deleteLater();
    endRun();
    return CommandResult::success();
}
