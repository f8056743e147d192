/*
 * Creates a heightmap component from a picture and the selected vectors, or edits an existing one,
 * with a docked pane for the settings. doRunCommand prepares a working shape, connects the pane
 * and then waits until the pane is destroyed; meanwhile each Apply goes through applyParameters
 * into the model. Because the model is already changed when the wait ends, the undo entry pushed
 * afterwards is marked as executed. onDialogDoneButton then clears the members that the run set.
 */
#include "commands/model/CmdModelImportImage.h"

#include "commands/base/CommandPrompts.h"
#include "commands/model/BoundedImage.h"
#include "commands/model/EditedComponents.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "panes/ModelImportPane.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "undo/undo_action.h"

#include "base/numeric.h"
#include "base/require.h"
#include "base/threads/progress.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace {

CmdModelImportImage theCmdModelImportImage;

const char* const kImageFilter = "Image files (*.png *jpg *bmp *tiff);;JPG Files (*.jpg *jpeg);;PNG files "
                                 "(*.png);;BMP files (*.bmp);;TIFF files (*.tiff)";

// showInPane is the reverse: a setting added to one needs its line in the other, or the first
// Apply overwrites the shape's value with the pane's own.
CmdModelImportImage::Parameters parametersOf(const ModelImportPane& pane)
{
    CmdModelImportImage::Parameters p;
    p.settings.height = pane.height;
    p.settings.angle = pane.angle;
    p.settings.xyScale = pane.xyScale;
    p.settings.invert = pane.invert;
    p.settings.includeAmbient = pane.includeAmbient;
    p.settings.repeatAsTexture = pane.repeatAsTexture;
    p.name = pane.name;
    p.mergeType = pane.mergeType;
    p.baseHeight = pane.baseHeight;
    return p;
}

void showInPane(ModelImportPane& pane, const HeightmapShape& shape)
{
    const HeightmapShape::Settings& s = shape.settings();
    pane.height = s.height;
    pane.angle = s.angle;
    pane.xyScale = s.xyScale;
    pane.invert = s.invert;
    pane.includeAmbient = s.includeAmbient;
    pane.repeatAsTexture = s.repeatAsTexture;
    pane.name = QString::fromStdString(shape.name());
    pane.mergeType = shape.mode();
    pane.baseHeight = shape.offset();
    pane.setParameters();
}

// The Apply handler refers to the run's locals: it must not outlive the run, whichever way the
// run ends.
class ConnectionGuard
{
public:
    explicit ConnectionGuard(QMetaObject::Connection connection) : m_connection(std::move(connection)) {}
    ~ConnectionGuard() { QObject::disconnect(m_connection); }
    // A copy's destructor would cut the connection while the original still needs it.
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

CmdModelImportImage::CmdModelImportImage() : CadCommandEx(UndoBlocked) {}

CmdModelImportImage::~CmdModelImportImage() = default;

void CmdModelImportImage::forceEnd()
{
    // Does not discard the run: endNow deletes the pane, which ends the wait in doRunCommand, and
    // the undo entry is still pushed.
    if (isRunning())
        emit endNow();
}

QImage CmdModelImportImage::parameterImage(const QString& parameter)
{
    const QImage fromFile = boundedimage::fromFile(parameter);
    if (!fromFile.isNull())
        return fromFile;
    // Base64 decoding skips characters outside its alphabet, so nearly any text yields some bytes;
    // whether they are a picture is decided by fromData, which gives a null image if not.
    return boundedimage::fromData(QByteArray::fromBase64(parameter.toLatin1()));
}

QImage CmdModelImportImage::reducedForDialog(const QImage& image)
{
    QImage out = image;
    // The height test sees the picture already reduced by width. With a limit L, 2L by 4L becomes
    // L by 2L and then L/2 by L, so the proportions hold. Smaller pictures are not enlarged, and a
    // null image passes through as null.
    if (out.width() > kMaxDialogPixels)
        out = out.scaledToWidth(kMaxDialogPixels, Qt::FastTransformation);
    if (out.height() > kMaxDialogPixels)
        out = out.scaledToHeight(kMaxDialogPixels, Qt::FastTransformation);
    return out;
}

double CmdModelImportImage::fittedXyScale(const QRectF& area, double cellSize, const QSize& pixels)
{
    if (cellSize <= 0.0 || pixels.width() <= 0 || pixels.height() <= 0)
        return 1.0;
    // The larger ratio makes the picture cover the area in both directions. An area of 100 by 50
    // with cells of 0.5 and 400 by 100 pixels gives 0.5 and 1.0, so 1.0 is used and the width
    // overshoots.
    return std::max(area.width() / (cellSize * pixels.width()), area.height() / (cellSize * pixels.height()));
}

const char* const CmdModelImportImage::kNotFinite =
    "The height, angle, scale and base height must be finite numbers.";

bool CmdModelImportImage::applyParameters(qvArtDoc& model, const std::shared_ptr<HeightmapShape>& shape,
                                          const Parameters& parameters)
{
    const HeightmapShape::Settings& s = parameters.settings;
    // Tested before anything is touched, so a refused Apply leaves the shape and the model as they
    // were.
    if (!vx::AllFinite({s.height, s.angle, s.xyScale, parameters.baseHeight}))
        return false;
    shape->setSettings(parameters.settings);
    shape->renderRelief(model, std::make_shared<vx::progress>());
    shape->setOffset(parameters.baseHeight);
    shape->setMode(parameters.mergeType);
    shape->setName(parameters.name.toStdString());
    // Comes last, when settings, relief, offset, mode and name are all in place.
    model.updateComponent(shape);
    return true;
}

void CmdModelImportImage::onDialogDestroyed()
{
    m_pane = nullptr;
}

void CmdModelImportImage::onDialogDoneButton()
{
    // Each step tolerates a missing window or pane, and the members are cleared last, so a second
    // call finds no window and does nothing.
    if (CADView* view = m_window ? m_window->view() : nullptr) {
        QObject::disconnect(view, nullptr, this, nullptr);
        view->guiNormal();
    }
    if (m_window && m_pane)
        m_window->releasePane(this);
    m_doc = nullptr;
    m_pane = nullptr;
    m_window = nullptr;
}

CommandResult CmdModelImportImage::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    VX_REQUIRE(window != nullptr && doc != nullptr && doc->artDoc() != nullptr,
               "TextureModel runs on a window's document");
    const std::shared_ptr<qvArtDoc> model = doc->artDoc();

    // A picture first: bytes that happen to read as a number or an id are still a picture.
    QStringList parameters = context.parameters;
    QImage image;
    if (!parameters.isEmpty()) {
        image = parameterImage(parameters.first());
        if (!image.isNull())
            parameters.clear();
    }

    // A parameter still left here was not a picture, so it must refer to a component to edit. No
    // parameter, or a picture, means a new component.
    const bool editing = !parameters.isEmpty();
    std::shared_ptr<HeightmapShape> working;
    std::shared_ptr<HeightmapShape> starting;
    if (editing) {
        const QString reference = parameters.first();
        // The id is tried first; only if none matches is the text read as a decimal index, so an
        // id made of digits wins over the index.
        ComponentPtr found = model->findComponent(reference);
        if (!found) {
            bool isNumber = false;
            const int index = reference.toInt(&isNumber, 10);
            if (isNumber)
                found = model->component(index);
        }
        if (!found)
            return CommandResult::error("Component not found for editing");
        const auto shape = std::dynamic_pointer_cast<HeightmapShape>(found);
        if (!shape)
            return CommandResult::error("Component is not a heightmap");
        // Two separate copies: working takes every Apply, starting keeps the state before the run
        // for the undo.
        starting = shape->clone();
        working = shape->clone();
    } else {
        std::vector<CPolyline2d> outlines;
        selectedGeometry(doc, outlines);
        // Tested before the file dialog opens, so nobody picks a picture in vain.
        if (outlines.empty())
            return CommandResult::error("No vectors selected");
        working = std::make_shared<HeightmapShape>();
        if (image.isNull()) {
            QuarvelApp* app = QuarvelApp::instance();
            const QString path = commandprompts::openFileName(
                window, QCoreApplication::translate("QuarvelWindow", "Open File"),
                app ? app->lastImageFolder() : QString(), QString::fromLatin1(kImageFilter));
            if (!path.isEmpty()) {
                image = boundedimage::fromFile(path);
                if (!image.isNull() && app)
                    app->setLastImageFolder(path);
            }
            // Only a picture chosen in the dialog is reduced; one passed as a parameter keeps its
            // size.
            image = reducedForDialog(image);
        }
        // A cancelled dialog ends here too. The model has not been changed yet, so there is
        // nothing to take back.
        if (image.isNull())
            return CommandResult::error("Image file could not be loaded.");
        working->setImage(image);
        working->setBoundary(outlines);

        const JobSetup job = doc->jobSetup();
        // The picture is fitted to the selection's bounds, or to the whole job when nothing is
        // selected.
        const QRectF area = doc->selectionCount() > 0 ? doc->selectionBounds()
                                                      : QRectF(0.0, 0.0, job.width, job.height).normalized();
        HeightmapShape::Settings settings = working->settings();
        // Uses the size after any reduction: half the pixels across give twice the scale, so the
        // covered area stays the same.
        settings.xyScale = fittedXyScale(area, model->reliefDoc()->frame().cellSize, image.size());
        working->setSettings(settings);
        // Listed at once; the first Apply renders it.
        model->addComponent(working, false);
    }
    // A named local, so the claim lasts until the function returns, past the undo entry;
    // CmdDeleteComponent refuses this component until then.
    const EditedComponents claim(QString::fromStdString(working->id()));

    m_window = window;
    m_doc = doc;
    auto* pane = new ModelImportPane(nullptr, window);
    m_pane = pane;
    pane->metric = doc->displayMM();
    showInPane(*pane, *working);

    connect(pane, &QObject::destroyed, this, &CmdModelImportImage::onDialogDestroyed);
    // A new selection only offers Apply again; the boundary stays the one the run started with.
    connect(doc, &CADDoc::selectedElementsChanged, pane, &ModelImportPane::setChanged);
    connect(doc, &CADDoc::selectionChanged, pane, &ModelImportPane::setChanged);
    // The direct connection runs the handler inside the emit, so doApply below returns with the
    // relief rendered and the pane may be deleted right after it.
    const ConnectionGuard applyConnection(connect(
        pane, &ModelImportPane::apply, this,
        [&model, &working, window](ModelImportPane* from) {
            if (!applyParameters(*model, working, parametersOf(*from)))
                window->messageBoxError(QStringLiteral("Error"), QString::fromLatin1(kNotFinite), nullptr);
        },
        Qt::DirectConnection));
    // Done and a forced end both work by destroying the pane, which is what the wait below looks
    // for. Neither rolls back what was applied.
    connect(pane, &ModelImportPane::done, pane, &QObject::deleteLater);
    connect(this, &CmdModelImportImage::endNow, pane, &QObject::deleteLater);

    if (window->dockPane(pane, this)) {
        pane->doApply();
    } else {
        // Nowhere to show it: the run still renders what it set up, and ends.
        pane->doApply();
        delete pane;
    }
    // After the delete above m_pane is already null.
    waitForDestroyed(m_pane.data());

    window->setSimulationVisible(false);

    // The undo entries hold the model weakly, so they do not keep it alive after its document lets
    // go of it.
    const std::weak_ptr<qvArtDoc> weakModel = model;
    if (editing) {
        doc->pushUndo(CreateUndoRedoAlreadyExecuted(
            "Edit Heightmap Component",
            [weakModel, working](CADDoc*) {
                const auto m = weakModel.lock();
                return m && m->updateComponent(working);
            },
            [weakModel, starting](CADDoc*) {
                const auto m = weakModel.lock();
                return m && m->updateComponent(starting);
            }));
    } else {
        // The undo needs only the id, while the redo holds the shape itself and so brings it back
        // with the settings last applied.
        const QString id = QString::fromStdString(working->id());
        doc->pushUndo(CreateUndoRedoAlreadyExecuted(
            "Create Heightmap Component",
            [weakModel, working](CADDoc*) {
                if (const auto m = weakModel.lock())
                    m->addComponent(working, true);
                return true;
            },
            [weakModel, id](CADDoc*) {
                if (const auto m = weakModel.lock())
                    m->removeComponent(id, true);
                return true;
            }));
    }

    // The error returns above come before m_window and m_doc are set, so only this path has them
    // to clear.
    onDialogDoneButton();
    return CommandResult::success();
}
