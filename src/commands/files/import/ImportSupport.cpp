/*
 * Independent helpers around the import commands' window, view and document; they keep no state of
 * their own. The three that return nothing also do nothing when the window is null, so callers
 * need not test for it first.
 */
#include "commands/files/import/ImportSupport.h"

#include "commands/base/CadCommandEx.h"
#include "commands/base/CommandPrompts.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace importsupport {

QString chooseImportFile(CommandWindow* window, const QString& filter)
{
    QuarvelApp* app = QuarvelApp::instance();
    return commandprompts::openFileName(window, QCoreApplication::translate("QuarvelWindow", "Open File"),
                                        app ? app->lastImportFolder() : QString(), filter);
}

void fitViewToJob(CommandWindow* window)
{
    if (!window)
        return;
    // The main window stands above the commands: its slot is reached by name.
    if (QWidget* widget = window->widget())
        if (QMetaObject::invokeMethod(widget, "fitViewToJob", Qt::DirectConnection))
            return;
    // Reached when the window has no widget or the widget has no invokable fitViewToJob.
    if (CADView* view = window->view())
        view->fitToJob();
}

void warnOpenVectors(CommandWindow* window, CADDoc* doc)
{
    // Counts the selection, not the file: 5 selected with 3 closed warns, while an empty selection
    // compares 0 with 0 and stays silent.
    if (!window || !doc || doc->selectionCount() == doc->selectedClosedCount())
        return;
    window->messageBox(
        QStringLiteral("Import Warning"),
        QStringLiteral("The imported file contains open vectors, which are not suitable for use "
                       "with V-carve and Pocket toolpaths.\n\nUse the Join command to try to "
                       "close/merge these vectors."));
}

void releaseView(CommandWindow* window, CadCommandEx* command)
{
    CADView* view = window ? window->view() : nullptr;
    if (!view)
        return;
    // Cuts every connection from the view to this command; other receivers of the view keep
    // theirs.
    QObject::disconnect(view, nullptr, command, nullptr);
    view->setInteractionMode(0);
}

} // namespace importsupport
