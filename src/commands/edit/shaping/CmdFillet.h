#pragma once
// "Fillet", the corner tool: marks every corner of the selection where two straight segments meet
// and that takes the current radius, previews the corner under the pointer and rounds it on a
// click, one "Change Geometry" per corner. Undo steps back through the run's own fillets, Escape
// and cancel take them all back, Enter and Done keep them. The radius lasts from run to run.

#include "commands/base/CadInteractiveCommand.h"
#include "commands/edit/shaping/FilletGeometry.h"

#include "cad2d/GeometryReaders.h"

#include <QPointer>

#include <memory>
#include <vector>

class CADDoc;
class DocElementEx;
class FilletForm;
class TempItem;
class TempMarkerItem;

class CmdFillet : public CadInteractiveCommand
{
    Q_OBJECT

public:
    // The command's name, and the tag of its undo entries: compared by address.
    static const char kName[];
    // Pointer distance, in screen pixels, within which a corner is taken.
    static constexpr double kPickPixels = 20.0;
    // Marker radius in screen pixels.
    static constexpr double kMarkerSize = 4.0;

    struct CornerRecord
    {
        std::shared_ptr<DocElementEx> element;
        ElementGeometryPtr filleted;
        int node = -1;
        std::shared_ptr<TempMarkerItem> marker;
        path arc;
        path unfilleted;
    };

    CmdFillet();
    ~CmdFillet() override;

    std::vector<std::string> commandNames() const override { return {kName}; }
    // While running: takes back the run's last fillet, never another entry, and answers false.
    bool handleUndo() override;
    // A redo ends the run (beforeRedo), which has taken its fillets back: nothing is left to redo.
    bool handleRedo() override;
    // An undo does not end the run.
    void beforeUndo() override {}
    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    bool handleMouseMove(CADMouseEvent& event) override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent) override { return nullptr; }

    double radius() const { return m_radius; }
    const std::vector<CornerRecord>& corners() const { return m_corners; }
    int hovered() const { return m_hovered; }
    int ownSteps() const { return m_ownSteps; }
    // The preview of the hovered corner, or null.
    const std::shared_ptr<TempItem>& preview() const { return m_preview; }

public slots:
    void onDialogDestroyed();
    // Collects the corners again with this radius (mm).
    void updateParameters(double radius);

signals:
    void numberOfValidNodes(int count);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void cleanUp();
    void dropCorners();

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<FilletForm> m_form;
    double m_radius = -1.0;
    std::vector<CornerRecord> m_corners;
    int m_hovered = -1;
    int m_ownSteps = 0;
    // A fillet was pushed in this run, which emptied the redo list of what came before.
    bool m_pushed = false;
    std::shared_ptr<TempItem> m_preview;
};
