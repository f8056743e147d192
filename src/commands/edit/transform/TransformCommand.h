#pragma once
// The common life of Move, Rotate and Scale: the selection framed on the canvas, a form docked in
// the left column, typed changes pushed as one entry each, and drags that change the selected
// elements live and are recorded as one "Replace Geometry" entry when the button goes up. Document
// undo and redo keep the command open; any change of the selection (the canvas's Escape too) ends
// it.

#include "commands/base/CadInteractiveCommand.h"

#include "cad2d/GeometryReaders.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class BoundsItem;
class DocElementEx;
class QGraphicsScene;
class QWidget;

using TransformElementList = QVector<std::shared_ptr<DocElementEx>>;
using TransformGeometryList = std::vector<ElementGeometryPtr>;

// Element i takes originals[i] mapped through the function; no undo entry. Extra entries on either
// side are skipped, so a list that shrank under a drag never reads past its end.
void setGeometriesFrom(const TransformElementList& elements, const TransformGeometryList& originals,
                       const std::function<ElementGeometryPtr(const ElementGeometryPtr&)>& map);
void setGeometriesFrom(const TransformElementList& elements, const TransformGeometryList& originals,
                       const QTransform& transform);

class TransformCommand : public CadInteractiveCommand
{
    Q_OBJECT

public:
    TransformCommand();
    ~TransformCommand() override;

    // Empty on purpose: the base would end the command, and these keep it open across undo.
    void beforeUndo() override {}
    void beforeRedo() override {}
    void forceEnd() override;
    // Enter ends the run as Done does, keeping what was applied; so does Escape, which the canvas
    // then also takes to clear the selection.
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    // Clicks never change the selection while a transform is open.
    bool handleRightClick(CADMouseEvent) override { return true; }
    bool handleClick(CADMouseEvent) override { return true; }

    // The frame on the canvas while the command runs, else null.
    BoundsItem* frame() const { return m_frame; }
    // The selection as the command last read it.
    const TransformElementList& selection() const { return m_selection; }

public slots:
    // Ends the run: the form undocked (which ends the wait), the frame gone, the state forgotten.
    void cleanUp();

protected:
    // The start of a run, before the form is made: window and document kept, the frame made.
    void beginRun(CommandWindow* window, CADDoc* doc, const TransformElementList& selection, bool hideCentre);
    // The rest of the run once the form exists: the first reload, the frame in the scene with its
    // snap points, the connections shared by the three (the caller has made the form's own), the
    // docked form and the wait.
    CommandResult runDocked(QWidget* form, const std::function<void()>& firstReload);

    bool running() const { return m_doc != nullptr; }
    // Copies the selection afresh; cleans up and answers false when it is empty.
    bool readSelection();
    void showFrame(const QRectF& rect);
    // The frame's points as the command's snap points, replacing any offered before.
    void offerFrameSnapPoints();
    // Start of a live drag: frame hidden, originals stored, no command snap points.
    void beginLiveDrag(QPointF start);
    // End of a live drag: one "Replace Geometry" entry, snap points and frame back, a reload.
    void endLiveDrag();

    // Frame and form follow the selection; the slot the document's selectedElementsChanged reaches.
    virtual void reload() = 0;
    // Extra clean-up of a command (the view's normal mode for Rotate).
    virtual void cleanUpMore() {}

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<QWidget> m_form;
    TransformElementList m_selection;
    TransformGeometryList m_originals;
    QPointF m_dragStart;
    bool m_liveDrag = false;

private:
    void deleteFrame();

    BoundsItem* m_frame = nullptr;
    // The scene holding the frame: a scene that goes first has deleted the frame with it.
    QPointer<QGraphicsScene> m_frameScene;
    bool m_frameInScene = false;
};
