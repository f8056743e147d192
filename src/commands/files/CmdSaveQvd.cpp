#include "commands/files/CmdSaveQvd.h"

#include "canvas/CommandWindow.h"
#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

#include <QFileInfo>

namespace {

CmdSaveQvd theCmdSaveQvd;

struct SaveMode
{
    const char* name;
    // Takes the document's own path; asks only when it has none.
    bool ownPath;
    // Gives the document the saved path: always, or (own path) only when it had none.
    bool setName;
    bool markSaved;
};

// Compared with case: the registry hands the command the name as listed here.
const SaveMode kModes[] = {
    {"SaveQvd", true, true, true},        {"SaveAsQvd", false, true, true},
    {"SaveAsQvdGcode", true, true, true}, {"SaveQvdV7", false, true, true},
    {"SaveAsQvdV7", false, false, false},
};

} // namespace

CmdSaveQvd::CmdSaveQvd() : CadCommandEx(UndoBlocked) {}

std::vector<std::string> CmdSaveQvd::commandNames() const
{
    return {"SaveAsQvdGcode", "SaveQvd", "SaveAsQvd", "SaveQvdV7", "SaveAsQvdV7"};
}

QString CmdSaveQvd::withSuffix(const QString& typed)
{
    return typed.endsWith(QLatin1String(".qvd"), Qt::CaseInsensitive) ? typed
                                                                      : typed + QStringLiteral(".qvd");
}

CommandResult CmdSaveQvd::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    const SaveMode* mode = nullptr;
    for (const SaveMode& m : kModes) {
        if (context.name == QLatin1String(m.name)) {
            mode = &m;
            break;
        }
    }
    if (!mode || !doc)
        return CommandResult::success();

    QString path = mode->ownPath ? doc->fileName() : QString();
    const bool setName = mode->ownPath ? path.isEmpty() : mode->setName;
    QuarvelApp* app = QuarvelApp::instance();

    if (path.isEmpty()) {
        const QString typed =
            window->askSaveFileName(tr("Save as"), app->lastFolder(), tr("Quarvel Files (*.qvd)"));
        if (typed.isEmpty())
            return CommandResult::ended();
        const QString chosen = withSuffix(typed);
        app->setLastFolder(QFileInfo(chosen).path());
        // The dialog confirmed the name as typed; a file under the longer name is another file.
        if (chosen != typed && QFileInfo::exists(chosen) &&
            !window->messageBoxQuestion(
                tr("Save as"),
                tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(chosen).fileName())))
            return CommandResult::ended();
        path = chosen;
    }

    // The save writes a new file and renames it over the old one: nothing is deleted first.
    QString message;
    const bool saved = DocWriters::saveDocument(window->widget(), doc, path, true, message);
    if (!message.isEmpty())
        window->messageBox(tr("Error"), message);
    if (!saved) {
        // The save's own message already says it, with the reason.
        if (message.isEmpty())
            window->messageBox(tr("Error"), tr("The file could not be saved."));
        return CommandResult::success();
    }
    // A save cancelled in its dialog writes all but the G-code and leaves the document as it was;
    // one that ran to its end has already named the document and marked it saved.
    const bool completed = doc->fileName() == path && !doc->needsSave();
    if (completed) {
        if (setName)
            doc->setFileName(path);
        if (mode->markSaved)
            doc->markSaved();
    }
    window->addRecentFile(path);
    return CommandResult::success();
}
