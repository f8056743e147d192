/*
 * Rounds corners of the selected paths one click at a time while a docked form sets the radius.
 * Each radius change, click or undo collects the corners afresh; a record holds the complete path
 * its element would get, so hovering only shows that geometry and a click swaps it in. Records,
 * hovered index and preview belong together and are dropped together. The handlers work only while
 * the document pointer is set, which lasts from the start of a run to its cleanup. A count of
 * pushed entries and their tag mark off what undo and cancel may take back.
 */
#include "commands/edit/shaping/CmdFillet.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADMouseEvent.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/edit/FilletForm.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <QColor>

namespace {

const QColor kBlue(0, 0, 255);

CmdFillet theCmdFillet;

} // namespace

const char CmdFillet::kName[] = "Fillet";

CmdFillet::CmdFillet() : CadInteractiveCommand(UndoAllowed) {}

CmdFillet::~CmdFillet() = default;

CommandResult CmdFillet::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_ownSteps = 0;
    m_pushed = false;
    if (!doc || doc->selectionCount() == 0)
        return CommandResult::error("No vectors selected");
    // The radius is in mm and starts at -1, so this applies until one has been set: 12 for a
    // metric display, otherwise 12.7, which is half an inch.
    if (m_radius <= 0.0)
        m_radius = doc->displayMM() ? 12.0 : 12.7;

    // Also when the program-end exception unwinds the wait; forceEnd has taken the fillets back.
    struct CleanUp
    {
        CmdFillet* command;
        // After Enter or Escape this is the second cleanup of the run, which does no harm because
        // the first left the pointers null and the lists empty.
        ~CleanUp() { command->cleanUp(); }
    } cleanUpAtEnd{this};

    m_runWindow = window;
    m_doc = doc;
    auto* form = new FilletForm(window ? window->widget() : nullptr, doc);
    m_form = form;
    connect(form, &QObject::destroyed, this, &CmdFillet::onDialogDestroyed);
    connect(form, &FilletForm::doneClicked, form, &QObject::deleteLater);
    connect(form, &FilletForm::cancelClicked, this, [this] { onEscapePressed(); });
    connect(form, &FilletForm::parametersUpdated, this, &CmdFillet::updateParameters);
    // Connected before the first updateParameters below, so that the form also hears the first
    // count.
    connect(this, &CmdFillet::numberOfValidNodes, form, &FilletForm::onNumberOfNodesChanged);
    form->setRadius(m_radius);
    updateParameters(m_radius);
    if (!window || !window->dockPane(form, this)) {
        // The window said why, or has no column for forms: nothing to wait for.
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    return CommandResult::success();
}

void CmdFillet::onDialogDestroyed()
{
    m_form.clear();
}

// m_hovered is an index into m_corners, so it must not outlive the list.
void CmdFillet::dropCorners()
{
    m_corners.clear();
    m_preview.reset();
    m_hovered = -1;
}

void CmdFillet::cleanUp()
{
    if (m_runWindow)
        m_runWindow->releasePane(this);
    m_runWindow = nullptr;
    m_doc = nullptr;
    dropCorners();
    m_ownSteps = 0;
}

// The radius is stored even when no run is on. Text and geometries of more than one path are
// skipped, so they get no markers.
void CmdFillet::updateParameters(double radius)
{
    dropCorners();
    m_radius = radius;
    if (!m_doc)
        return;
    CADView* view = m_runWindow ? m_runWindow->view() : nullptr;
    for (const auto& element : m_doc->selectedElements()) {
        const ElementGeometryPtr geometry = element ? element->geometry() : nullptr;
        if (!geometry || dynamic_cast<const TextGeometry*>(geometry.get()) || geometry->pathCount() != 1)
            continue;
        const path original = geometry->firstPath();
        for (fillet::Corner& corner : fillet::findCorners(original, radius)) {
            CornerRecord record;
            record.element = element;
            record.filleted = PathGeometry::create(corner.filleted, geometry->tabs());
            record.node = corner.node;
            // Without a view the record has no marker; handleMouseMove passes over it, so it can
            // be neither hovered nor clicked.
            if (view)
                record.marker = view->createTempMarkerAt(kBlue, corner.point.x, corner.point.y, kMarkerSize);
            record.arc = std::move(corner.arc);
            record.unfilleted = original;
            m_corners.push_back(std::move(record));
        }
    }
    emit numberOfValidNodes(int(m_corners.size()));
}

bool CmdFillet::handleMouseMove(CADMouseEvent& event)
{
    if (!m_doc)
        return false;
    const QPointF at = event.applySnap(false);
    const int before = m_hovered;
    m_hovered = -1;
    for (std::size_t k = 0; k < m_corners.size(); ++k) {
        TempMarkerItem* marker = m_corners[k].marker.get();
        if (!marker)
            continue;
        // Scales the pick distance with the zoom, so it stays the same on screen. At a pixelSize
        // of 0.5 the reach is 10: an offset of 6 by 7 is near (85 < 100), one of 6 by 8 is not
        // (100).
        const double reach = kPickPixels * marker->pixelSize();
        const QPointF d = at - marker->pos();
        const bool near = d.x() * d.x() + d.y() * d.y() < reach * reach;
        // Every corner in reach lights up, though only one of them becomes the hovered one.
        marker->setHighlighted(near);
        // The later of two near corners wins.
        if (near)
            m_hovered = int(k);
    }
    if (m_hovered < 0) {
        // The preview is built again only when another corner is hovered or none is shown, not on
        // each move.
        m_preview.reset();
    } else if (m_hovered != before || !m_preview) {
        CADView* view = m_runWindow ? m_runWindow->view() : event.view;
        m_preview.reset();
        if (view)
            m_preview = view->createTempItem(m_corners[std::size_t(m_hovered)].filleted, kBlue);
    }
    return false;
}

bool CmdFillet::handleClick(CADMouseEvent event)
{
    if (!m_doc)
        return false;
    // The corner under the click, not the one a move last found: the view reports no move before
    // a first click (it has no focus yet, or the pointer came from outside it).
    handleMouseMove(event);
    if (m_hovered < 0 || m_hovered >= int(m_corners.size()))
        return false;
    // Collecting again drops the records.
    const CornerRecord corner = m_corners[std::size_t(m_hovered)];
    // Without an entry nothing is pushed or counted, and the records stay as they are.
    UndoActionPtr entry = createReplaceGeometryAction(corner.element, corner.filleted);
    if (!entry)
        return false;
    // Set before the push, since handleUndo and onEscapePressed know the run's entries by this
    // tag.
    entry->tag = kName;
    m_doc->pushUndo(entry);
    ++m_ownSteps;
    // Unlike m_ownSteps this is not lowered by handleUndo: a run that has stepped back through all
    // its fillets still has them in the redo list, which Escape must empty.
    m_pushed = true;
    if (auto filleted = std::dynamic_pointer_cast<const PathGeometry>(corner.filleted))
        filleted->nodes().dump(QStringLiteral("New Geometry"));
    corner.unfilleted.dump(QStringLiteral("Original Path Geometry"));
    // The other records of this element were made from its old path; clicking one of them would
    // bring back the corner just rounded.
    updateParameters(m_radius);
    return false;
}

bool CmdFillet::handleUndo()
{
    if (!m_doc)
        return true;
    // Only the run's own entries: anything else pushed meanwhile stays.
    if (m_ownSteps > 0 && m_doc->lastUndoTag() == kName) {
        // The tag alone would not do, because fillets of an earlier run carry the same one. With
        // two of those below one of this run, the first undo takes back the new fillet and the
        // next does nothing.
        --m_ownSteps;
        m_doc->undo();
        updateParameters(m_radius);
    }
    return false;
}

bool CmdFillet::handleRedo()
{
    return isRunning() ? false : CadInteractiveCommand::handleRedo();
}

void CmdFillet::forceEnd()
{
    if (m_doc)
        onEscapePressed();
}

// Nothing is undone here, so the fillets stay in the document with their undo entries.
bool CmdFillet::onEnterPressed()
{
    cleanUp();
    return true;
}

bool CmdFillet::onEscapePressed()
{
    if (m_doc) {
        // m_ownSteps must not change inside the loop: lowered along with k, four steps would end
        // after two. The loop stops early at an entry that is not a fillet, so that other work is
        // not undone.
        for (int k = 0; k < m_ownSteps; ++k) {
            if (m_doc->lastUndoTag() != kName)
                break;
            m_doc->undo();
        }
        // What was taken back must not come again by a redo after the run. Only when the run
        // pushed something: then the list held nothing from before the run.
        if (m_pushed)
            m_doc->clearRedo();
    }
    cleanUp();
    return true;
}
