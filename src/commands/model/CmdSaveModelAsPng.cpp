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

bool CmdSaveModelAsPng::showsNothing(const QImage& composite)
{
    if (composite.isNull())
        return false;
    const QImage argb = composite.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return false;
    }
    return true;
}

CommandResult CmdSaveModelAsPng::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    // A design without a model, or one whose components leave every cell empty, would give a
    // picture in which every pixel is transparent: said at once, before a file name is asked for.
    const std::shared_ptr<qvArtDoc> model = doc ? doc->artDoc() : nullptr;
    const QImage composite = model && model->componentCount() > 0 ? model->compositeImage() : QImage();
    if (!model || model->componentCount() == 0 || showsNothing(composite))
        return CommandResult::error(kNoModel);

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

    if (!writePng(composite, path) && window)
        window->messageBoxError(QStringLiteral("Error"), QStringLiteral("The file could not be saved."),
                                nullptr);
    // The box has told the user; the run itself is complete.
    return CommandResult::success();
}
