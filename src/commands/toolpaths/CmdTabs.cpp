/*
 * Lets the user add and remove holding tabs on the selected outlines by clicking, with a pane for
 * the tab size. Each click or clear replaces element geometry through its own undo step above a
 * checkpoint, and the end of the run folds these steps into one. The markers and the tab count are
 * rebuilt from the selection after each change, undo and redo. Closing the pane ends the wait: OK
 * hands over its sizes first, Escape winds the history back to the checkpoint first.
 */
#include "commands/toolpaths/CmdTabs.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "dialogs/toolpaths/TabPane.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "undo/undo_action.h"

#include "cad2d/ElementGeometry.h"

#include <QColor>

#include <cmath>

namespace {

// Beyond this the pane's tab size counts as changed.
constexpr double kTabSizeChange = 0.001;

} // namespace

// Works out what a click does without changing anything: the result names an element and its new
// geometry, or no element when nothing is in reach. Removal is tried on all elements before
// adding, so a click near a tab of the second element removes that tab even if the first element's
// outline is in reach too.
CmdTabs::TabEdit CmdTabs::editAt(const ElementList& elements, const Point2d& p, double radius)
{
    TabEdit edit;
    for (int i = 0; i < elements.size(); ++i) {
        const ElementGeometryPtr g = elements[i] ? elements[i]->geometry() : nullptr;
        if (!g)
            continue;
        std::vector<Tab> kept;
        // Strictly less here, but up to and including the radius when adding: with a radius of 5,
        // a tab exactly 5 away is kept, while an outline exactly 5 away takes a new one. All tabs
        // of the element within the radius go at once.
        for (const Tab& tab : g->tabs())
            if (!(tab.pos.Distance(p) < radius))
                kept.push_back(tab);
        if (kept.size() != g->tabs().size()) {
            edit.element = i;
            edit.geometry = g->withTabs(kept);
            edit.removed = true;
            return edit;
        }
    }
    for (int i = 0; i < elements.size(); ++i) {
        const ElementGeometryPtr g = elements[i] ? elements[i]->geometry() : nullptr;
        if (!g)
            continue;
        // Tab indices count the outlines as the contour toolpath lists them.
        std::vector<CPolyline2d> outlines;
        g->addToCAMGeometry(outlines);
        int best = -1;
        double bestDistance = 0.0;
        Point2d bestPoint;
        for (std::size_t k = 0; k < outlines.size(); ++k) {
            Point2d nearest;
            double d = 0.0;
            // A negative result means that no nearest point was found. The negated comparison also
            // drops a NaN distance.
            if (outlines[k].NearestPoint(p, nearest, d) < 0 || !(d <= radius))
                continue;
            // The nearest outline of this element wins and a tie keeps the earlier one. Elements
            // are not compared with each other: the first with an outline in reach gets the tab.
            if (best < 0 || d < bestDistance) {
                best = static_cast<int>(k);
                bestDistance = d;
                bestPoint = nearest;
            }
        }
        if (best >= 0) {
            std::vector<Tab> tabs = g->tabs();
            Tab tab;
            tab.u = 0.0;
            tab.index = best;
            // The tab sits on the outline itself, not where the mouse was.
            tab.pos = bestPoint;
            tabs.push_back(tab);
            edit.element = i;
            edit.geometry = g->withTabs(tabs);
            return edit;
        }
    }
    return edit;
}

CmdTabs::CmdTabs() : CadInteractiveCommand(UndoAllowed) {}

CmdTabs::~CmdTabs() = default;

CommandResult CmdTabs::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_window = window;
    m_doc = doc;
    // Resets the members on every return, including those before the pane exists.
    struct AfterWait
    {
        CmdTabs* command;
        ~AfterWait() { command->endRun(); }
    } afterWait{this};

    if (!doc || !loadSelection())
        return CommandResult::success();

    auto* pane = new TabPane(window ? window->widget() : nullptr, doc);
    m_pane = pane;
    connect(pane, &TabPane::clearTabs, this, &CmdTabs::clearTabs);
    // Connected before updateMarkers runs below, so the pane learns the starting count; the signal
    // sent by loadSelection came too early for it.
    connect(this, &CmdTabs::numTabsChanged, pane, &TabPane::onNumTabsChanged);

    const JobSetup job = doc->jobSetup();
    pane->tabWidth = job.tabWidth;
    pane->tabHeight = job.tabHeight;
    pane->metric = doc->displayMM();
    pane->loadValues();

    // The pane is gone when the wait ends: keep what its Ok handed back.
    m_paneWidth = job.tabWidth;
    m_paneHeight = job.tabHeight;
    // Without an OK these stay at the job's sizes, and the comparison after the wait finds no
    // change.
    connect(pane, &TabPane::done, this, [this, pane] {
        m_paneWidth = pane->tabWidth;
        m_paneHeight = pane->tabHeight;
    });
    connect(this, &CmdTabs::forceEndSignal, pane, &QObject::deleteLater);
    connect(pane, &TabPane::done, pane, &QObject::deleteLater);

    m_active = true;
    if (!window || !window->dockPane(pane, this)) {
        delete pane;
        return CommandResult::success();
    }
    // Set only once the pane is docked, so the returns above leave no checkpoint behind. Undo and
    // Escape go back no further than this.
    doc->pushCheckpoint();
    updateMarkers();
    waitForDestroyed(pane);

    const double width = m_paneWidth;
    const double height = m_paneHeight;
    // A width going from 6 to 6.0005 adds no step, from 6 to 6.1 it does. The step is pushed
    // before the collapse, so it becomes part of the same "Edit tabs" entry.
    if (std::fabs(width - job.tabWidth) > kTabSizeChange ||
        std::fabs(height - job.tabHeight) > kTabSizeChange) {
        const double oldWidth = job.tabWidth;
        const double oldHeight = job.tabHeight;
        doc->pushUndo(CreateUndoRedoBool(
            QStringLiteral("Set Tab Dimensions"),
            [width, height](CADDoc* d) {
                d->setTabSize(width, height);
                return true;
            },
            [oldWidth, oldHeight](CADDoc* d) {
                d->setTabSize(oldWidth, oldHeight);
                return true;
            }));
    }
    doc->collapseToCheckpoint(QStringLiteral("Edit tabs"));
    return CommandResult::success();
}

void CmdTabs::endRun()
{
    m_active = false;
    m_markers.clear();
    m_selection.clear();
    m_pane = nullptr;
    m_window = nullptr;
    m_doc = nullptr;
}

// Also called after undo and redo, to pick up the selection as the document then has it.
bool CmdTabs::loadSelection()
{
    m_selection = m_doc ? m_doc->selectedElements() : ElementList();
    updateMarkers();
    return !m_selection.isEmpty();
}

void CmdTabs::updateMarkers()
{
    m_markers.clear();
    CADView* view = m_window ? m_window->view() : nullptr;
    // Tabs are counted even when there is no view to draw markers in.
    int count = 0;
    for (const auto& element : m_selection) {
        const ElementGeometryPtr g = element ? element->geometry() : nullptr;
        if (!g)
            continue;
        for (const Tab& tab : g->tabs()) {
            ++count;
            if (view)
                m_markers.push_back(
                    view->createTempMarkerAt(QColor(Qt::red), tab.pos.x, tab.pos.y, kMarkerPixels));
        }
    }
    emit numTabsChanged(count);
}

bool CmdTabs::handleClick(CADMouseEvent event)
{
    if (!m_active || !m_window || !m_doc)
        return true;
    // Turns the reach from pixels into drawing units, so it stays the same on screen at any zoom.
    // An event without a view brings its own pixel size.
    const double pixelSize = event.view ? event.view->pixelSize() : event.pixelSize;
    const TabEdit edit = editAt(m_selection, Point2d(event.x, event.y), kHitPixels * pixelSize);
    if (edit.element < 0)
        return true;
    m_doc->pushUndo(createReplaceGeometryAction(m_selection[edit.element], edit.geometry));
    updateMarkers();
    return true;
}

void CmdTabs::clearTabs()
{
    if (!m_active || !m_doc)
        return;
    // All elements go into one action, so a single undo brings every tab back. Those without tabs
    // are left out, and if none has any, no step is pushed.
    std::vector<GeometryReplacement> replacements;
    for (const auto& element : m_selection) {
        const ElementGeometryPtr g = element ? element->geometry() : nullptr;
        if (g && !g->tabs().empty())
            replacements.emplace_back(element, g, g->withTabs({}));
    }
    if (!replacements.empty())
        m_doc->pushUndo(createReplaceGeometryAction(replacements));
    updateMarkers();
}

// While the editor runs, the answer is false whether or not a step was undone. The checkpoint test
// keeps the user from undoing work done before the editor opened.
bool CmdTabs::handleUndo()
{
    if (!isRunning())
        return true;
    if (m_doc && m_active && !m_doc->isAtCheckpoint() && m_doc->canUndo()) {
        m_doc->undo();
        loadSelection();
    }
    return false;
}

bool CmdTabs::handleRedo()
{
    if (!isRunning())
        return true;
    if (m_doc && m_active && m_doc->canRedo()) {
        m_doc->redo();
        loadSelection();
    }
    return false;
}

bool CmdTabs::onEscapePressed()
{
    if (!isRunning() || !m_active)
        return false;
    // Back to where the editor started, by the history itself, so undo and redo stay true to
    // what the document shows.
    if (m_doc) {
        while (!m_doc->isAtCheckpoint() && m_doc->canUndo()) {
            // An undo that leaves the list at the same length made no progress, and without this
            // test the loop would never end.
            const int before = m_doc->undoStack().undoList().size();
            m_doc->undo();
            if (m_doc->undoStack().undoList().size() == before)
                break;
        }
        // Otherwise a redo could bring back the tab edits just abandoned.
        m_doc->clearRedo();
    }
    // Emptied at once, so a click that arrives before the pane is destroyed finds nothing to edit.
    m_selection.clear();
    m_markers.clear();
    emit forceEndSignal();
    return true;
}

bool CmdTabs::onEnterPressed()
{
    // Runs the pane's own OK handler, so Enter and the button take the same path.
    return keyTaken(isRunning() && m_active && m_pane, [this] { m_pane->on_okButton_clicked(); });
}

// Unlike Escape, this keeps the tabs edited so far: only the pane is closed, and doRunCommand then
// folds the steps together as usual.
void CmdTabs::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

namespace {

CmdTabs theCmdTabs;

} // namespace
