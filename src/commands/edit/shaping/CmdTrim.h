#pragma once
// "Trim": marks where the selected vectors cross or touch, then removes each stretch between two
// marks (or a mark and an open end) that the user clicks. Every trim is an undo entry of its own
// and the marks are worked out again after it; undo and redo step through the trims while the
// form is open, never past its start. Done keeps the trims, Cancel takes the whole run back.

#include "commands/base/CadInteractiveCommand.h"
#include "commands/edit/shaping/TrimSplit.h"

#include "cad2d/ElementGeometry.h"

#include <QPointer>

#include <memory>
#include <vector>

class CADDoc;
class DocElementEx;
class TempMarkerItem;
class TrimForm;

class CmdTrim final : public CadInteractiveCommand
{
    Q_OBJECT

public:
    // The tag of the run's undo entries.
    static const char kUndoTag[];

    CmdTrim();
    ~CmdTrim() override;

    std::vector<std::string> commandNames() const override { return {"Trim"}; }

    // While running, undo and redo step through the run's own entries here; the window's step is
    // skipped. Outside a run the window steps as usual.
    bool handleUndo() override;
    bool handleRedo() override;
    // The run survives undo and redo.
    void beforeUndo() override {}
    void beforeRedo() override {}

    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent) override { return nullptr; }

    // Rebuilds the paths, split points and marks from the document's selection; true when there is
    // a split point. Tells the user when there is none (once something was selected).
    bool splitAtIntersections();

    // Enters one trim: the element takes the first piece ("Change Geometry"); a second piece
    // becomes a new selected element on the active layer, both in one "Trim open vector" entry.
    static void trimOpenVector(CADDoc* doc, const std::shared_ptr<DocElementEx>& element,
                               ElementGeometryPtr first, ElementGeometryPtr second);

    // For tests: the present split points and the trims of this run.
    const std::vector<Point2d>& splitPoints() const { return m_splitPoints; }
    int trimCount() const { return m_trimCount; }

signals:
    void end();

public slots:
    void onDialogDestroyed();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    // Releases the form, takes a cancelled run back, removes the checkpoint, then forgets.
    void endRun();
    void forgetRun();

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<TrimForm> m_form;
    std::vector<TrimPath> m_paths;
    std::vector<std::shared_ptr<TempMarkerItem>> m_markers;
    std::vector<Point2d> m_splitPoints;
    int m_trimCount = 0;
    bool m_cancelled = false;
};
