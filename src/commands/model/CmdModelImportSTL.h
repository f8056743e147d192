#pragma once
// "ImportStl": a binary STL mesh becomes a relief component. The mesh is rendered from the chosen
// side into a height grid behind a progress dialog, fitted into the selection (or the job area),
// and then placed by the docked 3D import pane and a scaling rectangle on the design. Every change
// renders the component again and shows it at once; the whole run is one undo entry. Run with a
// component id, it edits that STL component's placement.

#include "commands/base/CadInteractiveCommand.h"

#include "relief/MeshRender.h"
#include "relief/shapes/StlShape.h"

#include "undo/undo_action.h"

#include "geom/Plane.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CADDoc;
class DragRect;
class ModelImport3dPane;
class qvArtDoc;

class CmdModelImportSTL : public CadInteractiveCommand
{
    Q_OBJECT

public:
    CmdModelImportSTL();
    ~CmdModelImportSTL() override;

    std::vector<std::string> commandNames() const override { return {m_name}; }
    void forceEnd() override;

    bool handleMouseMove(CADMouseEvent& event) override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent) override { return false; }
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

    // The factor that fits a grid of nx x ny cells of the given size into the rectangle.
    static double fitScale(const QRectF& rect, std::int64_t nx, std::int64_t ny, double cellSize);
    // Grid cells to design millimetres: about the grid's centre, scaled, turned counter-clockwise
    // by the angle, scaled by the XY scale and moved to the centre.
    static QTransform shapeTransform(const StlShape::Placement& placement, std::int64_t nx, std::int64_t ny,
                                     double cellSize);
    // The placement after the scaling rectangle was dragged by drag (applied after the placement).
    // The angle is converted with 180 / 3.14159, the rectangle's own approximation of pi, so that a
    // turn made with its handle comes back as the angle the rectangle showed.
    static StlShape::Placement draggedPlacement(const StlShape::Placement& placement, std::int64_t nx,
                                                std::int64_t ny, double cellSize, const QTransform& drag);

signals:
    void endNow();

protected:
    // The twin command under another name with its own message for a file without facets.
    CmdModelImportSTL(std::string name, std::string emptyFileMessage);

    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private slots:
    void onDialogDestroyed();

private:
    // One run's state; the handlers reach it while the pane is docked.
    struct Run
    {
        std::vector<CFace> faces;
        int orientation = 0;
        std::shared_ptr<StlShape> shape;
        bool edit = false;
        UndoActionPtr pending;
        QRectF target;
        std::shared_ptr<qvArtDoc> model;
        std::atomic<bool> busy{false};
    };

    // The faces from a file the user picks; empty with the message to show when nothing came.
    CommandResult readFile(Run& run, std::string& warning);
    // The faces rendered behind the progress dialog. False when cancelled, or with failure set
    // when the render threw (a grid that could not be allocated); the result is then empty.
    bool renderFaces(const Run& run, int orientation, MeshRelief& result, QString& failure);
    bool setRenderedGrid(Run& run, const MeshRelief& rendered);
    void fillPane();
    void updateGeometry();
    void placeDragRect();
    void cleanUp();
    void showError(const QString& text);

    void onApply(ModelImport3dPane* pane);
    void onDragEnded();
    void onSetHeight();
    void onFitToSelection();

    const std::string m_name;
    const std::string m_emptyFileMessage;
    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<ModelImport3dPane> m_pane;
    QPointer<DragRect> m_dragRect;
    Run* m_run = nullptr;
};
