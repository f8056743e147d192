/*
 * Provides the run and the live drag that the move, rotate and scale commands share. A command
 * calls beginRun to store the selection and create the frame, then runDocked, which fills the form
 * through the command's reload function, adds the frame to the scene and waits until the form is
 * destroyed. cleanUp is the common end of a run and may be reached more than once. A drag runs
 * from beginLiveDrag through setGeometriesFrom to endLiveDrag, which records one undo entry.
 */
#include "commands/edit/transform/TransformCommand.h"

#include "actions/GeometryReplacement.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "canvas/items/BoundsItem.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"

#include "cad2d/ElementGeometry.h"

#include <QWidget>

#include <algorithm>

void setGeometriesFrom(const TransformElementList& elements, const TransformGeometryList& originals,
                       const std::function<ElementGeometryPtr(const ElementGeometryPtr&)>& map)
{
    // Elements and originals are paired by index; the shorter length bounds the loop, so once
    // cleanUp has emptied the lists nothing is touched.
    const std::size_t n = std::min(static_cast<std::size_t>(elements.size()), originals.size());
    for (std::size_t i = 0; i < n; ++i)
        if (originals[i])
            elements[static_cast<int>(i)]->setGeometry(map(originals[i]));
}

void setGeometriesFrom(const TransformElementList& elements, const TransformGeometryList& originals,
                       const QTransform& transform)
{
    setGeometriesFrom(elements, originals,
                      [&transform](const ElementGeometryPtr& g) { return g->transformed(transform); });
}

TransformCommand::TransformCommand() : CadInteractiveCommand(UndoAllowed) {}

TransformCommand::~TransformCommand()
{
    deleteFrame();
}

bool TransformCommand::onEnterPressed()
{
    return keyTaken(running(), [this] { cleanUp(); });
}

bool TransformCommand::onEscapePressed()
{
    // Ends the run; the canvas still clears the selection after it, which ended the run before.
    cleanUp();
    return false;
}

void TransformCommand::forceEnd()
{
    if (isRunning())
        cleanUp();
}

void TransformCommand::beginRun(CommandWindow* window, CADDoc* doc, const TransformElementList& selection,
                                bool hideCentre)
{
    // A frame left from an earlier run has to go before m_frame is overwritten, or nothing would
    // delete it.
    deleteFrame();
    m_window = window;
    m_doc = doc;
    m_selection = selection;
    m_originals.clear();
    m_liveDrag = false;
    m_frame = new BoundsItem(window ? window->view() : nullptr);
    m_frame->setHideCentre(hideCentre);
}

CommandResult TransformCommand::runDocked(QWidget* form, const std::function<void()>& firstReload)
{
    m_form = form;
    // The end of the wait, also when the program-end exception unwinds it.
    struct AfterWait
    {
        TransformCommand* command;
        // cleanUp may already have run by now, through a key or a changed selection; its null
        // checks let it run again.
        ~AfterWait() { command->cleanUp(); }
    } afterWait{this};

    firstReload();
    // The first reload ends the run if it finds nothing selected. Document and frame are then
    // null, so the steps below must not be reached.
    if (!m_doc) {
        delete form;
        return CommandResult::success();
    }
    if (DocScene* scene = m_doc->scene()) {
        scene->addItem(m_frame);
        m_frameScene = scene;
        m_frameInScene = true;
    }
    // showFrame offered no points during the first reload because the frame was not yet in the
    // scene.
    offerFrameSnapPoints();
    connect(m_doc, &CADDoc::selectionChanged, this, &TransformCommand::cleanUp);
    connect(m_doc, &CADDoc::selectedElementsChanged, this, [this] {
        if (running())
            reload();
    });
    if (!m_window || !m_window->dockPane(form, this)) {
        // The window said why, or has no column for forms: nothing to wait for.
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    return CommandResult::success();
}

void TransformCommand::cleanUp()
{
    if (m_window && m_form)
        m_window->releasePane(this);
    if (m_doc)
        clearSnapPoints();
    // The snap points are cleared before this and m_doc is reset after cleanUpMore, so that hook
    // can still use the document, though the frame and the selection are gone.
    deleteFrame();
    m_selection.clear();
    m_originals.clear();
    m_liveDrag = false;
    cleanUpMore();
    m_doc = nullptr;
    m_form = nullptr;
}

void TransformCommand::deleteFrame()
{
    if (!m_frame)
        return;
    // Out of the scene first, so that only this command ever deletes it; a scene that is already
    // gone took the frame along.
    if (m_frameInScene && m_frameScene.isNull()) {
        m_frame = nullptr;
    } else {
        if (QGraphicsScene* scene = m_frame->scene())
            scene->removeItem(m_frame);
        delete m_frame;
        m_frame = nullptr;
    }
    m_frameInScene = false;
    m_frameScene = nullptr;
}

bool TransformCommand::readSelection()
{
    if (!m_doc)
        return false;
    m_selection = m_doc->selectedElements();
    // An empty selection ends the run, so after false the caller must not go on using the frame,
    // form or document.
    if (m_selection.isEmpty()) {
        cleanUp();
        return false;
    }
    return true;
}

void TransformCommand::showFrame(const QRectF& rect)
{
    if (!m_frame)
        return;
    m_frame->setRect(rect);
    m_frame->update();
    // The points follow the frame, but never during a drag, which would snap to itself.
    if (!m_liveDrag && m_frameInScene)
        offerFrameSnapPoints();
}

void TransformCommand::offerFrameSnapPoints()
{
    if (!m_frame || !m_doc)
        return;
    // The old points are dropped first, so repeated calls replace them instead of piling them up.
    clearSnapPoints();
    addSnapPoints(m_frame->snapPoints());
}

void TransformCommand::beginLiveDrag(QPointF start)
{
    m_dragStart = start;
    m_originals.clear();
    if (m_frame)
        m_frame->setVisible(false);
    m_originals.reserve(static_cast<std::size_t>(m_selection.size()));
    // The originals are taken before the first event changes anything. Null geometries are stored
    // as well, which keeps the indexes in step with m_selection.
    for (const auto& element : m_selection)
        m_originals.push_back(element->geometry());
    clearSnapPoints();
    m_liveDrag = true;
}

void TransformCommand::endLiveDrag()
{
    // Cleared first, so that the reload below counts as an ordinary one and may offer snap points
    // again.
    m_liveDrag = false;
    // The run can end in mid-drag; cleanUp has then dropped the originals and there is nothing to
    // record.
    if (!m_doc)
        return;
    // The elements already have their final geometry, so the entry is built from the originals as
    // the state to go back to. No entry means nothing is pushed.
    if (UndoActionPtr entry = DocActions::alreadyReplacedGeometry(m_selection, m_originals))
        m_doc->pushUndo(entry);
    m_originals.clear();
    reload();
    // Tested again because reload may have ended the run and deleted the frame.
    if (m_frame)
        m_frame->setVisible(true);
    offerFrameSnapPoints();
}
