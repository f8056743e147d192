/*
 * Cuts stretches out of the selected vectors, click by click. splitAtIntersections turns the
 * document's selection into paths, split points and markers; handleClick picks a path, cuts it,
 * enters the change through trimOpenVector and searches again, because the stored paths describe
 * the geometry before the change. The trims lie above a checkpoint pushed at the start, which
 * bounds undo and is where a cancelled run rolls back to. Enter and Escape emit end, Escape after
 * marking the run cancelled; endRun settles the document once the form is gone.
 */
#include "commands/edit/shaping/CmdTrim.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"
#include "canvas/CADMouseEvent.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "forms/edit/TrimForm.h"

#include "cad2d/PathGeometry.h"

#include <QColor>

namespace {

CmdTrim theCmdTrim;

const QString kTitle = QStringLiteral("Trim Vectors");

} // namespace

const char CmdTrim::kUndoTag[] = "Trim";

CmdTrim::CmdTrim() : CadInteractiveCommand(UndoAllowed) {}

CmdTrim::~CmdTrim() = default;

CommandResult CmdTrim::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_runWindow = window;
    m_doc = doc;
    m_trimCount = 0;
    m_cancelled = false;
    // When the program-end exception unwinds the wait, the window and the document are going
    // away: the run is only forgotten.
    struct Forget
    {
        CmdTrim* command;
        ~Forget() { command->forgetRun(); }
    } forget{this};

    // This comes before the checkpoint and the form, so a selection without split points ends the
    // run with no trim entered. The trim count must be zero by now, as it picks the message shown.
    if (!doc || !splitAtIntersections()) {
        endRun();
        return CommandResult::success();
    }

    doc->pushCheckpoint();
    auto* form = new TrimForm(nullptr);
    m_form = form;
    connect(form, &QObject::destroyed, this, &CmdTrim::onDialogDestroyed);
    // deleteLater destroys the form once control is back in the event loop, which ends the wait
    // below; endRun then runs outside the handler that emitted end.
    connect(this, &CmdTrim::end, form, &QObject::deleteLater);
    connect(form, &TrimForm::done, this, [this] { onEnterPressed(); });
    connect(form, &TrimForm::cancel, this, [this] { onEscapePressed(); });
    if (!window || !window->dockPane(form, this)) {
        // The window said why, or has no column for forms: nothing to wait for.
        delete form;
        endRun();
        return CommandResult::success();
    }
    waitForDestroyed(form);
    endRun();
    return CommandResult::success();
}

void CmdTrim::endRun()
{
    if (m_runWindow)
        m_runWindow->releasePane(this);
    if (m_doc) {
        if (m_cancelled) {
            m_doc->rollbackToCheckpoint();
            // The undone trims and the checkpoint would otherwise wait on the redo list: a redo
            // would bring back a cancelled trim, and with it a checkpoint that a later rollback
            // would run back past.
            m_doc->clearRedo();
        }
        m_doc->removeCheckpoints();
    }
    forgetRun();
}

void CmdTrim::forgetRun()
{
    m_markers.clear();
    m_doc = nullptr;
    m_runWindow = nullptr;
    m_paths.clear();
    m_splitPoints.clear();
}

void CmdTrim::onDialogDestroyed()
{
    m_form = nullptr;
}

// A forced end counts as a cancel, so the trims of this run are taken back.
void CmdTrim::forceEnd()
{
    if (isRunning())
        onEscapePressed();
}

bool CmdTrim::onEnterPressed()
{
    if (!isRunning())
        return false;
    emit end();
    return true;
}

bool CmdTrim::onEscapePressed()
{
    if (!isRunning())
        return false;
    m_cancelled = true;
    emit end();
    return true;
}

bool CmdTrim::handleUndo()
{
    if (!isRunning() || !m_doc)
        return true;
    // After two trims the third undo finds the checkpoint and does nothing, yet still returns
    // false, so the window does not step back past the start of the run.
    if (!m_doc->isAtCheckpoint()) {
        m_doc->undo();
        splitAtIntersections();
    }
    return false;
}

bool CmdTrim::handleRedo()
{
    if (!isRunning() || !m_doc)
        return true;
    m_doc->redo();
    splitAtIntersections();
    return false;
}

bool CmdTrim::splitAtIntersections()
{
    // Cleared first, so a failed search leaves no old path to click and no old marker on screen.
    m_paths.clear();
    m_splitPoints.clear();
    m_markers.clear();
    if (!m_doc)
        return false;
    TrimSplit::Search found = TrimSplit::search(m_doc->selectedElements());
    if (found.paths.empty())
        return false;
    m_paths = std::move(found.paths);
    m_splitPoints = std::move(found.points);
    // Running out of split points does not end a run under way: handleClick and the undo steps
    // ignore the false returned here, and the form stays open for Done, Cancel or undo.
    if (m_splitPoints.empty()) {
        if (m_runWindow) {
            if (m_trimCount == 0)
                m_runWindow->messageBoxError(
                    kTitle, QStringLiteral("There were no intersections found between the selected vectors."),
                    nullptr);
            else
                m_runWindow->messageBox(
                    kTitle,
                    QStringLiteral("There were no more intersections found between the selected vectors."));
        }
        return false;
    }
    CADView* view = m_runWindow ? m_runWindow->view() : nullptr;
    if (view) {
        m_markers.reserve(m_splitPoints.size());
        for (const Point2d& q : m_splitPoints)
            m_markers.push_back(view->createTempMarkerAt(QColor(0, 0, 255), q.x, q.y, 2));
    }
    return true;
}

bool CmdTrim::handleClick(CADMouseEvent event)
{
    if (!isRunning() || !m_doc)
        return false;
    CADView* view = m_runWindow ? m_runWindow->view() : event.view;
    if (!view)
        return false;
    const double tolerance = view->pickTolerance();
    // The pointer itself, not its snapped place: a snap to a crossing would land between stretches.
    const Point2d click(event.x, event.y);
    const int k = TrimSplit::pickPath(m_paths, click, tolerance);
    if (k < 0)
        return false;
    // Copies: the document's change below runs the split search again, which refills the list.
    const std::shared_ptr<DocElementEx> element = m_paths[std::size_t(k)].element;
    const ElementGeometryPtr old = element ? element->geometry() : nullptr;
    if (!old)
        return false;
    const std::vector<path> paths = old->paths();
    if (paths.empty())
        return false;
    const TrimSplit::Cut cut =
        TrimSplit::cut(m_paths[std::size_t(k)], paths[0], m_splitPoints, click, tolerance);
    if (!cut.used)
        return false;
    // The click was used but gave no pieces: it counts as handled and the vector stays as it is.
    if (cut.pieces.empty())
        return true;
    std::vector<ElementGeometryPtr> geometries;
    for (const path& piece : cut.pieces)
        geometries.push_back(PathGeometry::create(piece, old->tabs()));
    // Removing a stretch at an open end leaves one piece, removing one between two marks of an
    // open vector leaves two.
    trimOpenVector(m_doc, element, geometries[0], geometries.size() > 1 ? geometries[1] : nullptr);
    ++m_trimCount;
    splitAtIntersections();
    return true;
}

void CmdTrim::trimOpenVector(CADDoc* doc, const std::shared_ptr<DocElementEx>& element,
                             ElementGeometryPtr first, ElementGeometryPtr second)
{
    if (!doc || !element || !first)
        return;
    UndoActionPtr replace = createReplaceGeometryAction(element, std::move(first));
    if (!replace)
        return;
    replace->tag = kUndoTag;
    if (!second) {
        doc->pushUndo(replace);
        return;
    }
    auto added = DocElementEx::create(DocElementEx::newId(), std::move(second));
    // The second piece has to join the selection, since the next split search looks at the
    // selected elements; otherwise it would get no marks and could not be clicked.
    UndoActionPtr add = DocActions::addElements(doc, {added}, DocActions::ExtendSelection);
    add->tag = kUndoTag;
    // One entry for both, so a single undo restores the old geometry and removes the added piece.
    UndoActionPtr both = CreateUndo(QStringLiteral("Trim open vector"), replace, add);
    both->tag = kUndoTag;
    doc->pushUndo(both);
}
