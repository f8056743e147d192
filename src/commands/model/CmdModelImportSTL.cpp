#include "commands/model/CmdModelImportSTL.h"

#include "commands/base/CadCommandUtils.h"
#include "commands/base/CommandPrompts.h"

#include "canvas/CommandWindow.h"
#include "canvas/DragRect.h"
#include "document/CADDoc.h"
#include "panes/ModelImport3dPane.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/StlReader.h"
#include "shell/QuarvelApp.h"
#include "undo/undo_action.h"

#include "base/numeric.h"
#include "base/threads/progress.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QWidget>

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace {

// 180 / 3.14159: the scaling rectangle turns its handle with this approximation of pi.
constexpr double kDegreesPerRadian = 57.295827908797776;

const char* const kNotFound = "Component not found for editing";
const char* const kNotStl = "Component is not an STL";
const char* const kFlatMesh = "The mesh has no width or depth when seen from this side.";
const char* const kNoHeight = "The model has no height to scale.";

QString text(const std::wstring& w)
{
    return QString::fromStdWString(w);
}

} // namespace

CmdModelImportSTL::CmdModelImportSTL()
    : CmdModelImportSTL("ImportStl", "The selected file is not a binary STL file, or the file is empty.")
{}

CmdModelImportSTL::CmdModelImportSTL(std::string name, std::string emptyFileMessage)
    : CadInteractiveCommand(UndoBlocked), m_name(std::move(name)),
      m_emptyFileMessage(std::move(emptyFileMessage))
{}

CmdModelImportSTL::~CmdModelImportSTL() = default;

double CmdModelImportSTL::fitScale(const QRectF& rect, std::int64_t nx, std::int64_t ny, double cellSize)
{
    return std::min(rect.width() / (double(nx) * cellSize), rect.height() / (double(ny) * cellSize));
}

QTransform CmdModelImportSTL::shapeTransform(const StlShape::Placement& p, std::int64_t nx, std::int64_t ny,
                                             double cellSize)
{
    QTransform turn;
    turn.rotate(p.angle);
    return QTransform::fromTranslate(-double(nx) / 2, -double(ny) / 2) *
           QTransform::fromScale(cellSize, cellSize) * turn * QTransform::fromScale(p.xyScale, p.xyScale) *
           QTransform::fromTranslate(p.x, p.y);
}

StlShape::Placement CmdModelImportSTL::draggedPlacement(const StlShape::Placement& placement, std::int64_t nx,
                                                        std::int64_t ny, double cellSize,
                                                        const QTransform& drag)
{
    const QTransform m = shapeTransform(placement, nx, ny, cellSize) * drag;
    const QPointF p00 = m.map(QPointF(0, 0));
    const QPointF p10 = m.map(QPointF(double(nx), 0));
    const QPointF p01 = m.map(QPointF(0, double(ny)));
    const QPointF p11 = m.map(QPointF(double(nx), double(ny)));
    const QPointF centre = (p00 + p11) / 2;
    const QPointF ex = p10 - p00;
    const QPointF ey = p01 - p00;
    StlShape::Placement out = placement;
    out.angle = std::atan2(ex.y(), ex.x()) * kDegreesPerRadian;
    out.xyScale = (std::hypot(ex.x(), ex.y()) / (double(nx) * cellSize) +
                   std::hypot(ey.x(), ey.y()) / (double(ny) * cellSize)) *
                  0.5;
    out.x = centre.x();
    out.y = centre.y();
    return out;
}

void CmdModelImportSTL::forceEnd()
{
    if (isRunning())
        emit endNow();
}

bool CmdModelImportSTL::handleMouseMove(CADMouseEvent& event)
{
    if (m_dragRect)
        m_dragRect->hoverAt(event.snapX, event.snapY);
    return false;
}

std::shared_ptr<DragTarget> CmdModelImportSTL::handleBeginDrag(CADMouseEvent event)
{
    if (!m_dragRect)
        return nullptr;
    std::shared_ptr<DragTarget> target = m_dragRect->handleBeginDrag(event);
    // The rectangle's own handles must not pull the drag.
    if (target)
        clearSnapPoints();
    return target;
}

void CmdModelImportSTL::onDialogDestroyed()
{
    m_pane = nullptr;
}

void CmdModelImportSTL::showError(const QString& message)
{
    if (m_window)
        m_window->messageBoxError(QStringLiteral("Error"), message, nullptr);
}

CommandResult CmdModelImportSTL::readFile(Run& run, std::string& warning)
{
    QuarvelApp* app = QuarvelApp::instance();
    const QString path = commandprompts::openFileName(
        m_window, QCoreApplication::translate("QuarvelWindow", "Open File"),
        app ? app->lastImageFolder() : QString(), QStringLiteral("STL files (*.stl)"));
    if (path.isEmpty())
        return CommandResult::failure(m_emptyFileMessage);

    const StlReadResult read = readBinaryStl(path.toStdWString(), run.faces, kStlFaceLimit);
    if (read.ok && app)
        app->setLastImageFolder(path);
    // A number that is not finite means a damaged file: nothing of it is taken.
    if (read.failure == StlFailure::NotFinite)
        run.faces.clear();
    if (run.faces.empty()) {
        std::string message = m_emptyFileMessage;
        if (!read.message.empty())
            message += "\n" + text(read.message).toStdString();
        return CommandResult::failure(message);
    }
    if (read.failure == StlFailure::Truncated)
        warning = QStringLiteral("The file ends inside face %1; %2 faces were imported.")
                      .arg(read.face)
                      .arg(run.faces.size())
                      .toStdString();
    else if (!read.ok)
        warning = QStringLiteral("%1 %2 faces were imported.")
                      .arg(text(read.message))
                      .arg(run.faces.size())
                      .toStdString();
    return CommandResult::success();
}

bool CmdModelImportSTL::renderFaces(const Run& run, int orientation, MeshRelief& result, QString& failure)
{
    result = MeshRelief();
    const std::vector<CFace>& faces = run.faces;
    try {
        const bool cancelled = runWithProgress(
            [&faces, orientation, &result](std::shared_ptr<vx::progress> node) {
                result = meshrender::render(faces, orientation, node);
            },
            QStringLiteral("Rendering 3D Model"));
        if (cancelled)
            result = MeshRelief();
    } catch (const program_end_exception&) {
        throw;
    } catch (const std::exception& e) {
        failure = QStringLiteral("The mesh could not be rendered: %1").arg(QString::fromUtf8(e.what()));
        result = MeshRelief();
        return false;
    }
    return result.grid != nullptr;
}

bool CmdModelImportSTL::setRenderedGrid(Run& run, const MeshRelief& rendered)
{
    if (!rendered.grid || !rendered.grid->hasData())
        return false;
    run.shape->setMesh(rendered.grid, rendered.cellSize);
    return true;
}

CommandResult CmdModelImportSTL::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    if (!doc || !doc->artDoc())
        return CommandResult::error("There is no design to add a component to.");
    m_window = window;
    Run run;
    run.model = doc->artDoc();
    std::string warning;

    if (!context.parameters.isEmpty()) {
        const ComponentPtr found = run.model->findComponent(context.parameters.front());
        if (!found)
            return CommandResult::error(kNotFound);
        const auto stl = std::dynamic_pointer_cast<StlShape>(found);
        if (!stl || !stl->mesh() || !stl->mesh()->hasData())
            return CommandResult::error(kNotStl);
        run.edit = true;
        run.shape = stl->clone();
    } else {
        CommandResult read = readFile(run, warning);
        if (read.status != CommandResult::Ok)
            return read;
        MeshRelief rendered;
        QString failure;
        if (!renderFaces(run, run.orientation, rendered, failure))
            return failure.isEmpty() ? CommandResult::ended() : CommandResult::failure(failure.toStdString());
        run.shape = std::make_shared<StlShape>();
        if (!setRenderedGrid(run, rendered))
            return CommandResult::error(kFlatMesh);
    }

    const JobSetup job = doc->jobSetup();
    run.target =
        doc->selectionCount() > 0 ? doc->selectionBounds() : QRectF(0, 0, job.width, job.height).normalized();
    if (!run.edit) {
        const double s = fitScale(run.target, run.shape->mesh()->width(), run.shape->mesh()->height(),
                                  run.shape->meshCellSize());
        StlShape::Placement p = run.shape->placement();
        p.xyScale = s;
        p.zScale = s;
        p.x = run.target.center().x();
        p.y = run.target.center().y();
        run.shape->setPlacement(p);
    }

    m_doc = doc;
    m_run = &run;
    // Whatever ends the wait, the program closing included, leaves nothing of the run behind.
    struct AfterRun
    {
        CmdModelImportSTL* command;
        ~AfterRun() { command->cleanUp(); }
    } afterRun{this};

    if (!m_dragRect)
        m_dragRect = new DragRect(this, window ? window->view() : nullptr);
    m_dragRect->setScale();

    m_pane = new ModelImport3dPane(nullptr, window);
    m_pane->metric = doc->displayMM();
    if (run.edit)
        m_pane->hideOrientation();
    fillPane();

    connect(m_dragRect, &DragRect::endDrag, this, &CmdModelImportSTL::onDragEnded, Qt::DirectConnection);
    connect(m_pane, &QObject::destroyed, this, &CmdModelImportSTL::onDialogDestroyed);
    connect(doc, &CADDoc::selectedElementsChanged, m_pane, &ModelImport3dPane::setChanged);
    connect(doc, &CADDoc::selectionChanged, m_pane, &ModelImport3dPane::setChanged);
    connect(m_pane, &ModelImport3dPane::apply, this, &CmdModelImportSTL::onApply, Qt::DirectConnection);
    connect(m_pane, &ModelImport3dPane::setHeight, this, &CmdModelImportSTL::onSetHeight);
    connect(m_pane, &ModelImport3dPane::fitToSelection, this, &CmdModelImportSTL::onFitToSelection);
    connect(m_pane, &ModelImport3dPane::done, m_pane, &QObject::deleteLater);
    connect(this, &CmdModelImportSTL::endNow, m_pane, &QObject::deleteLater);

    if (!window || !window->dockPane(m_pane, this)) {
        delete m_pane.data();
        return CommandResult::success();
    }
    if (!run.edit)
        m_pane->doApply();
    waitForDestroyed(m_pane.data());

    // Already run: pushing records it without running it again.
    if (run.pending)
        doc->pushUndo(run.pending);
    window->setSimulationVisible(false);
    return CommandResult(CommandResult::Ok, warning, {}, {});
}

void CmdModelImportSTL::cleanUp()
{
    if (m_dragRect) {
        m_dragRect->reset();
        m_dragRect->deleteLater();
        m_dragRect = nullptr;
    }
    if (m_window && m_pane)
        m_window->releasePane(this);
    if (m_doc)
        clearSnapPoints();
    m_pane = nullptr;
    m_doc = nullptr;
    m_run = nullptr;
    m_window = nullptr;
}

void CmdModelImportSTL::fillPane()
{
    if (!m_pane || !m_run)
        return;
    const StlShape& shape = *m_run->shape;
    m_pane->angle = shape.placement().angle;
    m_pane->xyScale = shape.placement().xyScale;
    m_pane->zScale = shape.placement().zScale;
    m_pane->orientation = m_run->orientation;
    m_pane->name = QString::fromStdString(shape.name());
    m_pane->mergeType = shape.mode();
    m_pane->baseHeight = shape.offset();
    // Only showing the record: the fields' own signals would mark the pane changed (so that Done
    // applied an untouched pane) and a new orientation would apply at once.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    quiet.push_back(std::make_unique<QSignalBlocker>(m_pane.data()));
    for (QWidget* field : m_pane->findChildren<QWidget*>())
        quiet.push_back(std::make_unique<QSignalBlocker>(field));
    m_pane->setParameters();
}

void CmdModelImportSTL::updateGeometry()
{
    Run& run = *m_run;
    run.shape->renderRelief(*run.model, std::make_shared<vx::progress>());

    if (run.pending && run.pending->alreadyExecuted())
        run.pending->undo(m_doc);
    const ComponentPtr working = run.shape;
    const std::shared_ptr<qvArtDoc> model = run.model;
    const QString id = QString::fromStdString(working->id());
    if (!run.edit) {
        run.pending = CreateUndoRedoBool(
            QStringLiteral("Create 3D Component"),
            [model, working](CADDoc*) {
                model->addComponent(working, true);
                return true;
            },
            [model, id](CADDoc*) {
                model->removeComponent(id, true);
                return true;
            });
    } else {
        // After the undo above this is the component as it stood before the run.
        const ComponentPtr before = model->findComponent(id);
        run.pending = CreateUndoRedoBool(
            QStringLiteral("Edit 3D Component"),
            [model, working](CADDoc*) {
                model->updateComponent(working);
                return true;
            },
            [model, before](CADDoc*) {
                if (before)
                    model->updateComponent(before);
                return true;
            });
    }
    run.pending->redo(m_doc);
    model->rebuildCompositeModel();
    placeDragRect();
    // The document and the entry keep the object just placed; later edits go to a copy.
    run.shape = run.shape->clone();
}

void CmdModelImportSTL::placeDragRect()
{
    if (!m_dragRect || !m_run)
        return;
    const StlShape& shape = *m_run->shape;
    const std::int64_t nx = shape.mesh()->width(), ny = shape.mesh()->height();
    m_dragRect->setTransform(shapeTransform(shape.placement(), nx, ny, shape.meshCellSize()),
                             QRectF(0, 0, double(nx), double(ny)));
    clearSnapPoints();
    addSnapPoints(m_dragRect->snapPoints());
}

void CmdModelImportSTL::onApply(ModelImport3dPane* pane)
{
    if (!m_run || !m_doc || !pane)
        return;
    Run& run = *m_run;
    if (!run.edit && pane->orientation != run.orientation) {
        MeshRelief rendered;
        QString failure;
        bool drawn = renderFaces(run, pane->orientation, rendered, failure);
        if (!m_run || !m_pane)
            return;
        if (drawn && !setRenderedGrid(run, rendered))
            failure = QString::fromLatin1(kFlatMesh);
        if (!failure.isEmpty()) {
            showError(failure);
            drawn = false;
        }
        if (!drawn) {
            // Cancelled or refused: the mesh stays as it was seen before.
            pane->orientation = run.orientation;
            const QSignalBlocker quiet(pane);
            pane->setParameters();
            return;
        }
        run.orientation = pane->orientation;
        const double s = fitScale(run.target, run.shape->mesh()->width(), run.shape->mesh()->height(),
                                  run.shape->meshCellSize());
        pane->xyScale = s;
        pane->zScale = s;
        const QSignalBlocker quiet(pane);
        pane->setParameters();
    }
    // Done on an untouched pane applies too; an unchanged edit must leave no entry.
    const StlShape::Placement now = run.shape->placement();
    if ((run.edit || run.pending) && pane->angle == now.angle && pane->xyScale == now.xyScale &&
        pane->zScale == now.zScale && pane->baseHeight == run.shape->offset() &&
        pane->mergeType == run.shape->mode() && pane->name.toStdString() == run.shape->name())
        return;
    if (!std::isfinite(pane->zScale) || pane->zScale == 0.0) {
        showError(QStringLiteral("The Z scale must be a number other than 0."));
        return;
    }
    if (!vx::AllFinite({pane->angle, pane->xyScale, pane->baseHeight})) {
        showError(QStringLiteral("The angle, XY scale and base height must be finite numbers."));
        return;
    }
    StlShape::Placement p = run.shape->placement();
    p.angle = pane->angle;
    p.xyScale = pane->xyScale;
    p.zScale = pane->zScale;
    run.shape->setPlacement(p);
    run.shape->setOffset(pane->baseHeight);
    run.shape->setMode(pane->mergeType);
    run.shape->setName(pane->name.toStdString());
    updateGeometry();
}

void CmdModelImportSTL::onDragEnded()
{
    if (!m_run || !m_dragRect)
        return;
    StlShape& shape = *m_run->shape;
    shape.setPlacement(draggedPlacement(shape.placement(), shape.mesh()->width(), shape.mesh()->height(),
                                        shape.meshCellSize(), m_dragRect->dragTransform()));
    const StlShape::Placement p = shape.placement();
    updateGeometry();
    if (m_pane) {
        m_pane->angle = p.angle;
        m_pane->xyScale = p.xyScale;
        const QSignalBlocker quiet(m_pane.data());
        m_pane->setParameters();
    }
}

void CmdModelImportSTL::onSetHeight()
{
    if (!m_run || m_run->busy.exchange(true))
        return;
    Run& run = *m_run;
    const auto idle = qScopeGuard([&run] { run.busy.store(false); });

    const double height = run.shape->modelSize();
    if (!(height > 0.0)) {
        showError(QString::fromLatin1(kNoHeight));
        return;
    }
    double target = height;
    if (!CadCommandUtils::inputDimension(
            m_window ? m_window->widget() : nullptr, m_doc, QStringLiteral("Input Dimension"),
            QStringLiteral("Please enter the target height for the component"), target, 0.0, 1000.0))
        return;
    if (!m_run || !m_pane)
        return;
    if (!(target > 0.0)) {
        showError(QStringLiteral("The target height must be greater than 0."));
        return;
    }
    StlShape::Placement p = run.shape->placement();
    p.zScale = target / height * p.zScale;
    run.shape->setPlacement(p);
    m_pane->zScale = p.zScale;
    {
        const QSignalBlocker quiet(m_pane.data());
        m_pane->setParameters();
    }
    updateGeometry();
}

void CmdModelImportSTL::onFitToSelection()
{
    if (!m_run || m_run->busy.exchange(true))
        return;
    Run& run = *m_run;
    const auto idle = qScopeGuard([&run] { run.busy.store(false); });

    const double s = fitScale(run.target, run.shape->mesh()->width(), run.shape->mesh()->height(),
                              run.shape->meshCellSize());
    StlShape::Placement p;
    p.angle = 0.0;
    p.xyScale = s;
    p.zScale = s;
    p.x = run.target.center().x();
    p.y = run.target.center().y();
    run.shape->setPlacement(p);
    if (m_pane) {
        m_pane->angle = 0.0;
        m_pane->xyScale = s;
        m_pane->zScale = s;
        const QSignalBlocker quiet(m_pane.data());
        m_pane->setParameters();
    }
    updateGeometry();
}

namespace {

CmdModelImportSTL theCmdModelImportSTL;

} // namespace
