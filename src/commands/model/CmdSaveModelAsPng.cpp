#include "commands/model/CmdSaveModelAsPng.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"

#include <QFileInfo>

namespace {

CmdSaveModelAsPng theCmdSaveModelAsPng;

} // namespace

CmdSaveModelAsPng::CmdSaveModelAsPng() : CadCommandEx(UndoBlocked) {}

CmdSaveModelAsPng::~CmdSaveModelAsPng() = default;

bool CmdSaveModelAsPng::writePng(const QImage& composite, const QString& path)
{
    if (composite.isNull() || path.isEmpty())
        return false;
    // The relief's row 0 is its bottom edge; a picture's is its top.
    return composite.mirrored(false, true).save(path, "PNG");
}

CommandResult CmdSaveModelAsPng::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    QString path = context.parameters.isEmpty() ? QString() : context.parameters.first();
    if (path.isEmpty()) {
        QuarvelApp* app = QuarvelApp::instance();
        path = window ? window->askSaveFileName(tr("Save Model as PNG"), app ? app->lastFolder() : QString(),
                                                QStringLiteral("PNG Image (*.png)"))
                      : QString();
        if (path.isEmpty())
            return CommandResult::ended();
        if (app)
            app->setLastFolder(QFileInfo(path).absolutePath());
    }

    const std::shared_ptr<qvArtDoc> model = doc ? doc->artDoc() : nullptr;
    if (!writePng(model ? model->compositeImage() : QImage(), path) && window)
        window->messageBoxError(QStringLiteral("Error"), QStringLiteral("The file could not be saved."),
                                nullptr);
    // The box has told the user; the run itself is complete.
    return CommandResult::success();
}
