/*
 * Runs an interactive session in which the nodes of the selected curves are edited through overlay
 * items, one CurveEdit for each selected element that is not text. doRunCommand sets up the
 * session and then waits until the form is destroyed; meanwhile the document's selection signals,
 * the shortcuts and the mouse and key handlers do the work. Edits are collected from all overlays
 * and pushed as one undo entry, after which the overlays are brought back in line with their
 * elements. A non-null m_doc means the session is open, and endEditing clears it, so late events
 * find nothing to act on.
 */
#include "commands/edit/nodes/CmdEditNodes.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"
#include "actions/ToolpathActions.h"
#include "canvas/CADMouseEvent.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"
#include "commands/edit/nodes/CurveEdit.h"
#include "commands/edit/nodes/NodeDragTargets.h"
#include "document/CADDoc.h"
#include "forms/edit/EditNodeForm.h"
#include "widgets/DialogRunner.h"
#include "widgets/ShortcutFilter.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This object outlives each session, so the answers about text conversion hold until the program
// ends, and connections to a document must be cut by hand.
CmdEditNodes theCmdEditNodes;

bool isText(const std::shared_ptr<DocElementEx>& element)
{
    return element && std::dynamic_pointer_cast<const TextGeometry>(element->geometry()) != nullptr;
}

} // namespace

CmdEditNodes::CmdEditNodes() : CadInteractiveCommand(UndoAllowed) {}

CmdEditNodes::~CmdEditNodes()
{
    // At exit the scenes are gone with their items: nothing of ours may be deleted twice.
    for (auto& overlay : m_overlays)
        if (!m_scene)
            (void)overlay.release();
}

CmdEditNodes* CmdEditNodes::instance()
{
    return &theCmdEditNodes;
}

bool CmdEditNodes::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext&)
{
    return doc && doc->selectionCount() > 0;
}

CADView* CmdEditNodes::view() const
{
    return m_runWindow ? m_runWindow->view() : nullptr;
}

double CmdEditNodes::viewPixelSize() const
{
    CADView* v = view();
    return v ? v->pixelSize() : NeedsPixelSize::defaultPixelSize();
}

// Compares addresses without touching the object, so it can be asked about an overlay that has
// been destroyed in the meantime.
bool CmdEditNodes::owns(const CurveEdit* overlay) const
{
    return std::any_of(m_overlays.begin(), m_overlays.end(),
                       [overlay](const std::unique_ptr<CurveEdit>& o) { return o.get() == overlay; });
}

CommandResult CmdEditNodes::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    if (!canRun(window, doc, context))
        return CommandResult::error("The selected vectors are not valid for node editing.");

    // These members must be set before startEditing, which needs the window for its question and
    // the document for the conversion.
    m_runWindow = window;
    m_doc = doc;
    m_scene = doc->scene();
    m_context = context;
    auto* form = new EditNodeForm(window ? window->widget() : nullptr);
    m_form = form;
    connect(form, &QObject::destroyed, this, &CmdEditNodes::onDialogDestroyed);

    // Each session may ask about a text again, but only once per text.
    m_askedTexts.clear();
    ElementList list = doc->selectedElements();
    startEditing(list);
    syncOverlays(list);

    connect(form, &EditNodeForm::done, this, &CmdEditNodes::onDialogDoneButton);
    // Connected only after the first sync, so selection changes made by the initial text
    // conversion do not come back through these slots. The handles are kept because the command
    // stays alive and would otherwise go on listening after the session.
    const QMetaObject::Connection selection =
        connect(doc, &SceneDocument::selectionChanged, this, &CmdEditNodes::onSelectionChanged);
    const QMetaObject::Connection selected =
        connect(doc, &SceneDocument::selectedElementsChanged, this, &CmdEditNodes::onSelectedElementsChanged);

    // Also when the closing of the program unwinds the wait: a filter left on would run node
    // operations on a document that has gone.
    struct KeysOff
    {
        // A reference to the member, so the guard also handles the filter, which is created
        // further down.
        QPointer<ShortcutFilter>& keys;
        ~KeysOff()
        {
            // Still empty if the form could not be docked or the window has no widget.
            if (keys) {
                keys->setActive(false, true);
                keys->deleteLater();
            }
            keys.clear();
        }
    } keysOff{m_keys};

    // With no pane there is nothing to wait for. The session is closed the same way as after a
    // normal run, and the form is deleted directly.
    if (!window || !window->dockPane(form, this)) {
        disconnect(selection);
        disconnect(selected);
        endEditing();
        delete form;
        return CommandResult::success();
    }

    if (QWidget* host = window->widget()) {
        m_keys = new ShortcutFilter(host);
        // A key pressed while a drag runs is swallowed by the drag, as on the canvas.
        auto key = [this](char k, std::function<void()> action) {
            // The test runs at each key press, not when the shortcut is added, because the session
            // can end or a drag can start in between.
            m_keys->addShortcut(k, [this, action] {
                if (m_doc && !isDragging())
                    action();
            });
        };
        key('U', [this] { setCusp(); });
        key('V', [this] { setSharp(); });
        key('S', [this] { setSmooth(); });
        key('J', [this] {
            // Looked up when the key is pressed; Join then runs on this session's window and
            // document.
            CadCommandEx* join = CadCommandEx::findCommand("Join", nullptr);
            if (join && join != this)
                join->execute(m_runWindow, m_doc, m_context);
        });
        key('D', [this] { deleteSelected(); });
        key('I', [this] { insertAtPoint(lastMousePosition()); });
        key('C', [this] { cutAtPoint(lastMousePosition()); });
        m_keys->setActive(true, true);
    }

    // The whole editing session takes place during this wait. Events delivered here may already
    // have called endEditing.
    waitForDestroyed(m_form.data());

    disconnect(selection);
    disconnect(selected);
    // Covers a form that went away without Done, Enter or Escape. After an earlier call there is
    // no document and no overlay left, so nothing is torn down twice.
    endEditing();
    return CommandResult::success();
}

void CmdEditNodes::onDialogDestroyed()
{
    m_form.clear();
}

// Only closes the session; doRunCommand itself returns once the form has been destroyed.
void CmdEditNodes::onDialogDoneButton()
{
    endEditing();
}

// Unlike onSelectedElementsChanged, this may offer to convert newly selected texts before the
// overlays are matched.
void CmdEditNodes::onSelectionChanged()
{
    if (!m_doc)
        return;
    ElementList list = m_doc->selectedElements();
    startEditing(list);
    syncOverlays(list);
}

void CmdEditNodes::onSelectedElementsChanged()
{
    if (!m_doc)
        return;
    syncOverlays(m_doc->selectedElements());
}

// Undo can change the geometry of an element that stays selected, so the overlays are matched to
// the document again.
void CmdEditNodes::afterUndo()
{
    if (m_doc)
        syncOverlays(m_doc->selectedElements());
}

void CmdEditNodes::afterRedo()
{
    if (m_doc)
        syncOverlays(m_doc->selectedElements());
}

void CmdEditNodes::forceEnd()
{
    if (m_doc)
        endEditing();
}

// The order matters. A pending drag is finished while m_doc is still set, since finishNodeDrag
// does nothing without it; m_doc is then cleared before the overlays go, so slots and handlers
// reached during the teardown return early.
void CmdEditNodes::endEditing()
{
    // A drag cut short keeps what it did, as one entry the user can take back.
    if (m_doc && std::any_of(m_overlays.begin(), m_overlays.end(),
                             [](const std::unique_ptr<CurveEdit>& o) { return o->dragPending(); }))
        finishNodeDrag();
    ++m_editingSerial;
    // The band belongs to whoever received it from handleBeginDrag; only a weak reference is kept
    // here, and it may have expired.
    if (auto band = m_band.lock())
        band->dropBand();
    if (CADView* v = view())
        v->clearCommandSnapPoints();
    if (m_form && m_runWindow)
        m_runWindow->releasePane(this);
    m_doc = nullptr;
    for (auto it = m_overlays.rbegin(); it != m_overlays.rend(); ++it)
        destroyOverlay(*it);
    m_overlays.clear();
}

// Leaves the pointer null in every case, so callers must erase the empty slot before going through
// the overlays again. While the scene lives, the item is taken out of it first, so that the scene
// no longer counts it as its own when it is deleted.
void CmdEditNodes::destroyOverlay(std::unique_ptr<CurveEdit>& overlay)
{
    if (!overlay)
        return;
    if (!m_scene) {
        // The scene went first and took its items along.
        (void)overlay.release();
        return;
    }
    if (overlay->scene())
        overlay->scene()->removeItem(overlay.get());
    overlay.reset();
}

// Shortens the passed list only; the texts stay selected in the document.
void CmdEditNodes::removeTextElements(ElementList& elements)
{
    elements.erase(std::remove_if(elements.begin(), elements.end(), isText), elements.end());
}

// Strips texts from the list, offering to convert those not asked about yet in this session.
// Returns true only after a conversion. With a text and a curve selected and the answer No, the
// list keeps just the curve and the result is false.
bool CmdEditNodes::startEditing(ElementList& elements)
{
    ElementList texts;
    for (const auto& element : std::as_const(elements)) {
        if (isText(element) && !m_askedTexts.contains(element)) {
            texts.append(element);
            // Noted before the question is shown, so a selection signal that arrives during the
            // question or the conversion does not ask again.
            m_askedTexts.append(element);
        }
    }
    removeTextElements(elements);
    if (texts.isEmpty() || m_neverConvert)
        return false;
    if (!m_alwaysConvert && !askConvertText())
        return false;
    if (!convertTexts(texts))
        return false;
    if (m_doc) {
        // The conversion replaced the texts, so the selection is read again to pick up the new
        // curves.
        elements = m_doc->selectedElements();
        removeTextElements(elements);
    }
    return true;
}

bool CmdEditNodes::askConvertText()
{
    QDialog dialog(m_runWindow ? m_runWindow->widget() : nullptr);
    dialog.setWindowTitle(tr("Convert Text to Curves"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        tr("You have selected text vectors.  Would you like to convert them to curves?"), &dialog));
    auto* dontAsk = new QCheckBox(tr("Don't ask again"), &dialog);
    dontAsk->setObjectName(QStringLiteral("dontAskAgain"));
    layout->addWidget(dontAsk, 0, Qt::AlignHCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, &dialog);
    connect(buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(buttons->button(QDialogButtonBox::No), &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Closing the box with Escape counts as No. The tick box applies to the answer given: ticked
    // with Yes it converts from then on without asking, ticked with No it stops asking and never
    // converts.
    const bool yes = execDialog(&dialog) == QDialog::Accepted;
    if (yes) {
        m_neverConvert = false;
        m_alwaysConvert = dontAsk->isChecked();
    } else {
        m_neverConvert = dontAsk->isChecked();
        m_alwaysConvert = false;
    }
    return yes;
}

// All the texts are converted in one undo entry. Each path of a text becomes an element of its own
// that takes over the text's tabs, layer and groups.
bool CmdEditNodes::convertTexts(const ElementList& texts)
{
    if (!m_doc)
        return false;
    UndoActionList actions;
    for (const auto& text : texts) {
        const ElementGeometryPtr geometry = text->geometry();
        if (!geometry)
            continue;
        const std::vector<Tab>& tabs = geometry->tabs();
        ElementList curves;
        // Taken by value, because updateBehaviours works on the path and the text's own geometry
        // should stay as it is.
        for (path curve : geometry->paths()) {
            curve.updateBehaviours();
            auto element = DocElementEx::create(DocElementEx::newId(), PathGeometry::create(curve, tabs));
            element->setLayer(text->layer());
            element->setGroups(text->groups());
            curves.append(element);
        }
        // Read before the step that deletes the text is made, so the curves can join the toolpaths
        // that used it.
        const auto toolpaths = m_doc->toolpathManager().toolpathsUsingElement(text);
        actions.append(DocActions::deleteElement(text, m_doc));
        // Called once per text, so two converted texts give two separate groups.
        groupElementsWithNewId(curves);
        // The curves extend the selection, which is how startEditing finds them when it reads the
        // selection again.
        actions.append(DocActions::addElements(m_doc, curves, DocActions::ExtendSelection));
        actions.append(DocActions::addElementsToToolpaths(curves, toolpaths));
    }
    m_doc->pushUndo(CreateUndo(tr("Convert Text to Curves"), actions));
    return true;
}

// Brings the overlays to one per selected element, leaving out texts and null entries. Overlays of
// elements that stay selected are kept, not rebuilt.
void CmdEditNodes::syncOverlays(const ElementList& elements)
{
    if (!m_doc)
        return;
    for (auto& overlay : m_overlays)
        if (!elements.contains(overlay->element()))
            destroyOverlay(overlay);
    // Drops the slots emptied above; the search below dereferences every entry.
    m_overlays.erase(std::remove(m_overlays.begin(), m_overlays.end(), nullptr), m_overlays.end());
    for (const auto& element : elements) {
        if (!element || isText(element))
            continue;
        if (std::any_of(m_overlays.begin(), m_overlays.end(),
                        [&element](const std::unique_ptr<CurveEdit>& o) { return o->element() == element; }))
            continue;
        auto overlay = std::make_unique<CurveEdit>(m_doc, element);
        overlay->setPixelSize(viewPixelSize());
        if (m_scene)
            m_scene->addItem(overlay.get());
        // The scene shows the item, but m_overlays owns it, which is why destroyOverlay has to
        // tell whether the scene is still there.
        m_overlays.push_back(std::move(overlay));
    }
    // Older overlays are included, since their elements may have changed while staying selected.
    for (auto& overlay : m_overlays)
        overlay->syncFromElement();
}

// Asks every overlay for its change and pushes the answers as one entry. A null answer means that
// curve has nothing to change; if all are null, no empty entry reaches the undo stack.
void CmdEditNodes::applyToCurves(const QString& name, const std::function<UndoActionPtr(CurveEdit*)>& fn)
{
    if (!m_doc)
        return;
    UndoActionList actions;
    for (std::size_t k = 0; k < m_overlays.size(); ++k)
        if (UndoActionPtr action = fn(m_overlays[k].get()))
            actions.append(action);
    if (actions.isEmpty())
        return;
    m_doc->pushUndo(CreateUndo(name, actions));
    for (auto& overlay : m_overlays)
        overlay->syncFromElement();
}

void CmdEditNodes::deleteSelected()
{
    applyToCurves(tr("Delete Nodes"), [](CurveEdit* c) { return c->deleteSelected(); });
}

void CmdEditNodes::setSmooth()
{
    applyToCurves(tr("Set Smooth"), [](CurveEdit* c) { return c->setSmooth(); });
}

void CmdEditNodes::setCusp()
{
    applyToCurves(tr("Toggle Cusp"), [](CurveEdit* c) { return c->setCusp(); });
}

void CmdEditNodes::setSharp()
{
    applyToCurves(tr("Set Sharp"), [](CurveEdit* c) { return c->setSharp(); });
}

void CmdEditNodes::insertAtPoint(const QPointF& at)
{
    applyToCurves(tr("Insert Nodes"), [at](CurveEdit* c) { return c->insertAtPoint(at); });
}

void CmdEditNodes::cutAtPoint(const QPointF& at)
{
    applyToCurves(tr("Insert Nodes"), [at](CurveEdit* c) { return c->cutAtPoint(at); });
}

// Gathers what the drag did on every curve into one entry, or pushes none if nothing changed. The
// bounds are refreshed in both cases.
void CmdEditNodes::finishNodeDrag()
{
    if (!m_doc)
        return;
    UndoActionList actions;
    for (auto& overlay : m_overlays)
        if (UndoActionPtr action = overlay->resetAndGetUndo())
            actions.append(action);
    if (!actions.isEmpty())
        m_doc->pushUndo(CreateUndo(tr("Node edit"), actions));
    for (auto& overlay : m_overlays)
        overlay->refreshBounds();
}

void CmdEditNodes::nudgeSelected(double dx, double dy)
{
    if (!m_doc)
        return;
    // A nudge is a complete drag in one go: every overlay starts, then moves, and the finish makes
    // one undo entry per key press.
    for (auto& overlay : m_overlays)
        overlay->beginDrag();
    for (auto& overlay : m_overlays)
        overlay->moveSelected(dx, dy);
    finishNodeDrag();
}

bool CmdEditNodes::handleKeyPress(CADKeyEvent event)
{
    if (!isRunning() || !m_doc)
        return false;
    const int key = event.key;
    // Tested before the drag check below, so Escape also ends the session in the middle of a drag,
    // and endEditing keeps what the drag did. Other Escape events are taken only while dragging.
    if (key == Qt::Key_Escape) {
        if (event.kind == CADKeyEvent::Press) {
            endEditing();
            return true;
        }
        return isDragging();
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event.kind == CADKeyEvent::Press) {
        endEditing();
        return true;
    }
    // During a drag the remaining keys are swallowed, so no nudge can start inside it.
    if (isDragging())
        return true;
    if (event.kind != CADKeyEvent::Press)
        return false;
    double step = m_doc->gridSpacing();
    // With a grid of 10, an arrow key moves the nodes by 10, and with Shift by 1.
    if (event.modifiers & Qt::ShiftModifier)
        step /= 10.0;
    switch (key) {
    case Qt::Key_Left:
        nudgeSelected(-step, 0.0);
        return true;
    case Qt::Key_Up:
        nudgeSelected(0.0, step);
        return true;
    case Qt::Key_Right:
        nudgeSelected(step, 0.0);
        return true;
    case Qt::Key_Down:
        nudgeSelected(0.0, -step);
        return true;
    default:
        return false;
    }
}

// Returns the overlay's index and the node's index, or -1 for both when no node is within reach. A
// later overlay that reports a node replaces the earlier hit.
std::pair<int, int> CmdEditNodes::nodeUnderCursor(double x, double y, double reach) const
{
    double best = reach;
    std::pair<int, int> hit{-1, -1};
    for (std::size_t k = 0; k < m_overlays.size(); ++k) {
        const int node = m_overlays[k]->nodeAt(x, y, best);
        if (node >= 0)
            hit = {int(k), node};
    }
    return hit;
}

void CmdEditNodes::selectElementsInRect(CADView* v, bool add, bool intersect, const QRectF& rect)
{
    if (!m_doc || !m_scene)
        return;
    auto* scene = qobject_cast<DocScene*>(m_scene.data());
    if (!scene)
        return;
    const double pixel = v ? v->pixelSize() : viewPixelSize();
    ElementList taken;
    // The scene's first argument has the opposite sense of intersect, hence the negation.
    for (ElementItem* item : scene->elementsInRect(!intersect, kPickPixels * pixel, rect)) {
        std::shared_ptr<DocElementEx> element = item->element();
        // Elements on hidden layers cannot be picked.
        if (element && element->layer().visible)
            taken.append(element);
    }
    if (add)
        m_doc->selectElements(taken);
    else
        m_doc->setSelectedElements(taken);
}

// Nodes take precedence over elements. Without Shift the node selection of every curve is cleared
// first, so the toggle leaves just the clicked node selected; with Shift it adds or removes that
// node.
bool CmdEditNodes::handleClick(CADMouseEvent event)
{
    if (!m_doc)
        return true;
    const double reach = event.hitTolerance();
    const auto hit = nodeUnderCursor(event.x, event.y, reach);
    if (hit.first >= 0) {
        if (!shiftHeld(event))
            for (auto& overlay : m_overlays)
                overlay->clearSelection();
        m_overlays[std::size_t(hit.first)]->toggleNodeAt(event.x, event.y);
        return true;
    }
    const double pixel = event.view ? event.view->pixelSize() : event.pixelSize;
    // Reaches one pixel to each side: at (10, 10) with a pixel size of 0.5 it runs from 9.5 to
    // 10.5. If it catches nothing and Shift is up, the element selection becomes empty.
    const QRectF square(event.x - pixel, event.y - pixel, 2.0 * pixel, 2.0 * pixel);
    selectElementsInRect(event.view, shiftHeld(event), true, square);
    return true;
}

// Tries a node first, then a curve handle, and otherwise starts a selection band.
std::shared_ptr<DragTarget> CmdEditNodes::handleBeginDrag(CADMouseEvent event)
{
    if (!m_doc)
        return nullptr;
    const double reach = kDragReach * event.hitTolerance();
    const auto hit = nodeUnderCursor(event.x, event.y, reach);
    if (hit.first >= 0) {
        CurveEdit* grabbed = m_overlays[std::size_t(hit.first)].get();
        const Point2d q = grabbed->workingPath().node(hit.second).point;
        // A node that is already selected keeps the selection, so all selected nodes move
        // together.
        if (!grabbed->isNodeSelected(hit.second)) {
            // The grabbed node, and any node of another curve lying on it, become the selection.
            for (auto& overlay : m_overlays) {
                overlay->clearSelection();
                overlay->toggleNodeAt(q.x, q.y);
            }
        }
        auto drag = std::make_shared<DragNodes>(this, QPointF(event.snapX, event.snapY));
        // Every overlay is started, not just the grabbed one, because selected nodes on other
        // curves move too.
        for (auto& overlay : m_overlays)
            overlay->beginDrag();
        return drag;
    }
    // The first overlay that offers a handle at this point wins.
    for (auto& overlay : m_overlays)
        if (DragTargetPtr handle = overlay->beginHandleDrag(QPointF(event.x, event.y)))
            return handle;
    auto band = std::make_shared<DragRectSelection>(this, m_scene.data(), QPointF(event.x, event.y),
                                                    !m_overlays.empty());
    // Remembered so that endEditing can drop a band that is still being drawn.
    m_band = band;
    return band;
}

bool CmdEditNodes::handleRightClick(CADMouseEvent event)
{
    if (!m_doc || m_overlays.empty())
        return false;
    const QPointF at(event.snapX, event.snapY);
    const double reach = event.hitTolerance();
    for (auto& overlay : m_overlays) {
        // Reset for each overlay, so the first curve with a node within reach gets the menu.
        double best = reach;
        const int node = overlay->nodeAt(at.x(), at.y(), best);
        if (node < 0)
            continue;
        // Right-clicking a selected node keeps the selection, so the menu acts on all of it; any
        // other node becomes the selection.
        if (!overlay->isNodeSelected(node)) {
            for (auto& other : m_overlays)
                other->clearSelection();
            overlay->toggleNodeAt(at.x(), at.y());
        }
        popUpMenu(event,
                  {tr("Delete"), tr("Set Smooth"), tr("Set Cusp"), tr("Set Sharp"), tr("Cut Vector"),
                   tr("Select All in Curve"), tr("Cancel")},
                  overlay.get(), at);
        // Returning at once is required: the chosen command or the end of the session may have
        // changed m_overlays, and the loop could not go on.
        return true;
    }
    for (auto& overlay : m_overlays) {
        const double d = overlay->distanceToCurve(at.x(), at.y());
        if (d > 0.0 && d < reach) {
            popUpMenu(event, {tr("Insert Node"), tr("Cut Vector"), tr("Select All in Curve"), tr("Cancel")},
                      overlay.get(), at);
            return true;
        }
    }
    return false;
}

void CmdEditNodes::popUpMenu(CADMouseEvent& event, const QStringList& entries, CurveEdit* overlay,
                             const QPointF& at)
{
    QMenu menu;
    for (const QString& entry : entries)
        menu.addAction(entry);
    QPoint global;
    // Without a view the menu opens at the screen's origin.
    if (CADView* v = event.view ? event.view : view())
        global = v->viewport()->mapToGlobal(v->mapFromScene(QPointF(event.x, event.y)));
    QAction* chosen = dialogrunner::runMenu(&menu, global);
    // The session can end while the menu is open, so the document is checked again.
    if (!chosen || !m_doc)
        return;
    // Choices are matched by their translated text, so an entry must use the same string in the
    // caller's list and here. Cancel matches no branch and does nothing.
    const QString choice = chosen->text();
    if (choice == tr("Delete"))
        deleteSelected();
    else if (choice == tr("Set Smooth"))
        setSmooth();
    else if (choice == tr("Set Cusp"))
        setCusp();
    else if (choice == tr("Set Sharp"))
        setSharp();
    else if (choice == tr("Cut Vector"))
        cutAtPoint(at);
    else if (choice == tr("Insert Node"))
        insertAtPoint(at);
    else if (choice == tr("Select All in Curve") && owns(overlay)) {
        for (auto& other : m_overlays)
            other->clearSelection();
        overlay->selectAll();
    }
}
