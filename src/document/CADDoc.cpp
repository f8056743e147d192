/*
 * Holds the state of one open design and keeps its elements, layers, selection, job setup,
 * background, tiling, undo history and toolpaths in step with each other. An element reports a
 * change through its Member entry; the handler puts the element in the current batch, marks the
 * document changed and starts a short timer. When the timer fires, onChangeTimer swaps the batch
 * out, passes it to the toolpaths and sends the collected signals. Undo steps run under a
 * HeldEdit, which puts off the timer and the changed mark until the outermost one ends. The
 * element list, members, identifier index and group index describe the same elements and must
 * change together.
 */
#include "document/CADDoc.h"

#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"
#include "document/ElementHelpers.h"
#include "document/JobLimits.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"

#include "base/logging.h"
#include "base/str.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Millimetres, as job lengths are kept here: 406.4 is 16 inches of 25.4.
constexpr double kInitialStock = 406.4;
constexpr double kMmPerInch = 25.4;

} // namespace

CADDoc::CADDoc(QuarvelApp* app)
    : SceneDocument(nullptr), m_app(app ? app : QuarvelApp::instance()), m_toolpaths(this), m_undo(this)
{
    // Connected before the first updateExpressionVariables below, so that the toolpaths receive
    // the very first context as well.
    connect(this, &CADDoc::expressionContextChagned, &m_toolpaths,
            &ToolpathManager::onDocumentExpressionContextChanged);

    // Must exist before newDocument runs: clear looks into the batch and the default layer is
    // queued in it.
    m_changes = std::make_shared<DocChanges>();
    m_expressions = std::make_shared<ExpressionContext>();
    m_expressions->metric = true;

    m_scene = new DocScene(0.0, 0.0, kInitialStock, kInitialStock, this);
    m_scene->attachDocument(this);
    connect(&m_toolpaths, &ToolpathManager::toolpathAdded, this, &SceneDocument::toolpathAdded);
    connect(&m_toolpaths, &ToolpathManager::toolpathRemoved, this, &SceneDocument::toolpathRemoved);

    m_job.thickness = 25.4;
    m_artDoc = std::shared_ptr<qvArtDoc>(qvArtDoc::create(nullptr, this));

    m_job.width = kInitialStock;
    m_job.height = kInitialStock;
    updateExpressionVariables();

    m_tiles.enabled = false;
    m_tiles.currentIndex = 0;

    m_job.retract = m_app->retractHeight();
    m_job.displayMM = m_app->lastFileMM();

    // A start while the timer is running begins the interval again, so a burst of changes ends in
    // one call of onChangeTimer.
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(1);
    connect(&m_changeTimer, &QTimer::timeout, this, &CADDoc::onChangeTimer);

    emit backgroundSettingsChanged(m_background);

    // clear raises the flag while it empties the toolpaths; outside that, a change reported by the
    // manager makes the document need saving.
    connect(&m_toolpaths, &ToolpathManager::documentChanged, this, [this] {
        if (!m_clearingToolpaths)
            markNeedsSave();
    });
    connect(&m_toolpaths, &ToolpathManager::toolpathChanged, this,
            [this](IToolpath*) { emit toolpathChanged(); });

    updateExpressionVariables();
    // The relief is sized once, here: a first size would only be replaced at once.
    newDocument();
}

CADDoc::~CADDoc()
{
    // Comes first, while the scene, the relief and the toolpaths that it works on still exist.
    clear();
    m_changeTimer.stop();
    // The model calls back into the document; it must not outlive the parts it calls.
    if (m_artDoc)
        m_artDoc->disconnect(this);
    m_artDoc.reset();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle and job setup

void CADDoc::newDocument()
{
    // Starts from an empty document and then applies the settings the application remembers,
    // through the ordinary setters so that their limits and signals apply.
    clear();
    ensureDefaultLayer();
    // The unit comes before the grid spacing, which is picked from the remembered value of that
    // unit.
    setDisplayMM(m_app->lastFileMM());
    setMaterial(m_app->lastMaterial());
    setMachine(m_app->lastMachine());
    setMachineType(m_app->lastMachineType());
    setThickness(m_app->lastThickness());
    setRetract(m_app->retractHeight());
    setGridEnabled(m_app->gridEnabled());
    setGridSpacing(m_job.displayMM ? m_app->gridSpacingMM() : m_app->gridSpacingInch());

    resetBackground();

    m_artDoc->clear();
    setDocumentSize(m_app->lastModelResolution(), m_app->lastWidth(), m_app->lastHeight());
    // setDocumentSize has only scheduled a rebuild; this one brings the composite up to date
    // before the signals below.
    m_artDoc->rebuildCompositeModel();
    m_tiles = TileSettings();

    // Relies on the thickness set above. With a thickness of 19 and a remembered zero of -25 the
    // result is -19, so the zero lies no deeper than the underside of the stock.
    setZeroZ(std::max(-m_job.thickness, m_app->lastZeroZ()));
    const auto zero = m_app->lastZeroXY();
    setProgramZero(zero.first, zero.second);
    ensureDefaultLayer();
    m_toolpaths.resume();

    // Several of the setters above mark the document changed, so the mark can be taken off only
    // after the last of them.
    m_needsSave = false;
    emit fileChanged();
    m_undo.clear();
    emit undoChanged();
    emit fileLoaded();
}

void CADDoc::resetBackground()
{
    // A single black pixel, hidden, takes the place of the picture, so the image handed to
    // listeners is not a null one.
    resetBackgroundPlacement(false);
    QImage blank(1, 1, QImage::Format_Grayscale8);
    blank.fill(0);
    m_background.image = blank;
    emit backgroundImageChanged(m_background.image);
}

void CADDoc::resetBackgroundPlacement(bool visible)
{
    // Listeners are told after each step and so see the half-reset states in between; the last
    // notice carries the complete defaults.
    m_background.scale = 1.0;
    backgroundStepChanged();
    m_background.rotation = 0.0;
    backgroundStepChanged();
    m_background.position = QPointF(0.0, 0.0);
    backgroundStepChanged();
    m_background.visible = visible;
    backgroundStepChanged();
    m_background.opacity = 0.5;
    backgroundStepChanged();
}

void CADDoc::clear()
{
    // The order matters: toolpaths go first, then the selection, then the elements, so that
    // neither of the first two still refers to an element when its canvas item is taken away. The
    // toolpath manager stays suspended until everything is empty.
    emit closeCurrentFile();

    // Emptying the design is not an edit: the manager's change note must not mark it.
    m_toolpaths.setSuspended();
    m_clearingToolpaths = true;
    m_toolpaths.clearAll();
    m_clearingToolpaths = false;
    emit toolpathChanged();

    // Listeners hear of an empty selection while the elements still exist.
    if (!m_selection.isEmpty()) {
        setSelectionList({});
        notifySelection();
    }

    // Their items leave the scene in the order they came in: the scene searches its own lists from
    // the front, and any other order (the scene's hash) makes clearing a large design cost twice as
    // much. Emptying the members stops the document watching the elements, including those still
    // held elsewhere (clipboard, undo steps, a change batch); the others are destroyed at the end of
    // this block.
    {
        // The local list keeps the elements alive until the scene has let go of their items.
        const ElementList elements = std::move(m_elements);
        m_elements.clear();
        // Elements waiting in the batch lose their entry, and with it the stamp that says they are
        // queued. One added again before the timer fires could be queued a second time, so
        // onChangeTimer is told to look for repeats.
        if (!m_changes->elements.empty())
            m_changes->mayRepeat = true;
        m_members.clear();
        m_byId.clear();
        m_scene->clearElementItems(elements);
        // The index of groups holds elements too: dropped here, they go with the others.
        m_groupIndex.clear();
    }
    m_groupIndexDirty = true;
    emit elementsChanged();

    // Leaves the document without a layer; newDocument restores one through ensureDefaultLayer.
    m_layers.clear();

    m_artDoc->clear();
    m_artDoc->scheduleRebuild();

    m_notes.clear();
    m_showNotes = true;
    stepTilingOff();

    m_fileName.clear();
    emit fileChanged();
    m_undo.clear();
    emit undoChanged();
    m_toolpaths.resume();
    emit initialized();
}

void CADDoc::stepTilingOff()
{
    // Tile height, margin and overlap keep their values, so switching tiling on again finds them.
    m_tiles.enabled = false;
    m_tiles.currentIndex = 0;
}

void CADDoc::markChanged()
{
    // The signal goes out even if the mark was already set.
    m_needsSave = true;
    emit fileChanged();
}

void CADDoc::markNeedsSave()
{
    markChanged();
}

void CADDoc::setDocumentSize(int resolution, double width, double height)
{
    // With the limit as first argument, std::max also returns the limit for a width that is not a
    // number, because the comparison is then false.
    m_job.width = std::max(joblimits::kLeastStockSide, width);
    m_job.height = std::max(joblimits::kLeastStockSide, height);
    updateExpressionVariables();
    // The number of tiles depends on the height, so an index chosen for the old size would not fit
    // the new one.
    stepTilingOff();
    m_artDoc->initializeDocument(m_job.width, m_job.height, resolution);
    m_artDoc->scheduleRebuild();
    emit documentSizeChanged(m_job.width, m_job.height);
    emit tileSettingsChanged();
    markChanged();
}

void CADDoc::setJobSetup(const JobSetup& job, int resolution)
{
    // The whole job is copied first, so that the variables and the relief are worked out from the
    // new thickness and unit. Width and height are then set once more through setDocumentSize,
    // which applies the least stock side.
    m_job = job;
    setDocumentSize(resolution, job.width, job.height);
    updateExpressionVariables();
    emit displayUnitsChanged();
    emit programZeroChanged(m_job.zeroX, m_job.zeroY);
    emit gridChanged(m_job.gridSpacing, m_job.gridEnabled);
}

void CADDoc::setMaterial(const QString& text)
{
    if (text == m_job.material)
        return;
    m_job.material = text;
    markChanged();
}

void CADDoc::setMachine(const QString& text)
{
    if (text == m_job.machine)
        return;
    m_job.machine = text;
    markChanged();
}

void CADDoc::setMachineType(const QString& text)
{
    if (text == m_job.machineType)
        return;
    m_job.machineType = text;
    markChanged();
}

void CADDoc::setThickness(double thickness)
{
    // The thickness is among the expression variables, so these are refreshed with it.
    m_job.thickness = std::max(joblimits::kLeastThickness, thickness);
    updateExpressionVariables();
}

void CADDoc::setRetract(double retract)
{
    m_job.retract = retract;
    markChanged();
}

void CADDoc::setZeroZ(double zeroZ)
{
    m_job.zeroZ = zeroZ;
    markChanged();
}

void CADDoc::setProgramZero(double x, double y)
{
    m_job.zeroX = x;
    m_job.zeroY = y;
    emit programZeroChanged(x, y);
    markChanged();
}

void CADDoc::setTabSize(double width, double height)
{
    m_job.tabWidth = width;
    m_job.tabHeight = height;
}

void CADDoc::setTolerance(double tolerance)
{
    m_job.tolerance = tolerance;
}

void CADDoc::setFileName(const QString& path)
{
    if (path == m_fileName)
        return;
    m_fileName = path;
    emit fileChanged();
}

void CADDoc::setLoadedFileName(const QString& path)
{
    // Unlike setFileName, this announces a finished load, and does so even if the path is the same
    // as before.
    m_fileName = path;
    emit fileLoaded();
}

void CADDoc::clearFileName()
{
    m_fileName.clear();
    emit fileChanged();
}

void CADDoc::markSaved()
{
    m_needsSave = false;
    emit fileChanged();
}

void CADDoc::setNotes(const QPair<QString, bool>& notes)
{
    if (notes.first == m_notes && notes.second == m_showNotes)
        return;
    m_notes = notes.first;
    m_showNotes = notes.second;
    markChanged();
}

void CADDoc::updateExpressionVariables()
{
    // Has to run whenever thickness, width, height or display unit change, since expressions read
    // these copies and not the job. The short names follow the display unit, the others are fixed:
    // 25.4 mm of stock shown in inches gives t = 1, tin = 1 and tmm = 25.4, and shown in
    // millimetres t = 25.4.
    m_expressions->metric = m_job.displayMM;
    const double f = m_job.displayMM ? 1.0 : 1.0 / kMmPerInch;
    VariableTable& v = m_expressions->variables;
    v.addVariable("t", "Thickness", m_job.thickness * f);
    v.addVariable("tin", "Thickness in In", m_job.thickness / kMmPerInch);
    v.addVariable("tmm", "Thickness in MM", m_job.thickness);
    v.addVariable("w", "Width", m_job.width * f);
    v.addVariable("win", "Width in In", m_job.width / kMmPerInch);
    v.addVariable("wmm", "Width in MM", m_job.width);
    v.addVariable("h", "Height", m_job.height * f);
    v.addVariable("hin", "Height in In", m_job.height / kMmPerInch);
    v.addVariable("hmm", "Height in MM", m_job.height);
    // Five decimals on purpose: stored expressions were evaluated with this value.
    v.addVariable("p", "Pi", 3.14159);
    emit expressionContextChagned(m_expressions);
}

// ---------------------------------------------------------------------------------------------
// Elements

bool CADDoc::contains(const DocElementEx* element) const
{
    // Looked up by address, so the cost does not grow with the design, and a null pointer is
    // simply not found.
    return m_members.count(element) != 0;
}

CADDoc::ElementList CADDoc::selectableElements() const
{
    ElementList out;
    for (const auto& e : m_elements)
        if (e->isVisible() && !e->isLocked())
            out.append(e);
    return out;
}

CADDoc::ElementPtr CADDoc::findElement(const QString& id) const
{
    // Several elements may carry one identifier; the index then answers with the one that comes
    // first. An unknown identifier gives a null pointer.
    auto it = m_byId.constFind(id);
    return it == m_byId.constEnd() ? ElementPtr() : it->first;
}

CADDoc::ElementList CADDoc::elementsByIds(const QStringList& ids) const
{
    // The result follows the order of the identifiers asked for, and one asked for twice is
    // answered twice. A unique identifier is served from the index; only a shared one costs a pass
    // over the element list, which gives its elements in document order.
    ElementList out;
    for (const QString& id : ids) {
        auto it = m_byId.constFind(id);
        const int count = it == m_byId.constEnd() ? 0 : it->count;
        if (count == 1) {
            out.append(it->first);
        } else if (count > 1) {
            for (const auto& e : m_elements)
                if (e->id() == id)
                    out.append(e);
        }
    }
    return out;
}

CADDoc::ElementList CADDoc::elementsOnLayer(const QString& layerId) const
{
    ElementList out;
    for (const auto& e : m_elements)
        if (e->layer().uuid == layerId)
            out.append(e);
    return out;
}

int CADDoc::openVectorCount() const
{
    int n = 0;
    for (const auto& e : m_elements)
        if (e->geometry() && e->geometry()->isOpen())
            ++n;
    return n;
}

QRectF CADDoc::elementsBounds() const
{
    // The table is always part of the result, so an empty design still has usable bounds.
    QRectF r;
    for (const auto& e : m_elements)
        if (e->geometry())
            r = r | e->geometry()->boundingRect();
    return r | m_scene->tableRect();
}

void CADDoc::bindLayer(const ElementPtr& element)
{
    // An element carries its own copy of its layer. This replaces the copy with the document's
    // record, or with the active layer's if the document does not know the identifier.
    element->setLayer(findLayerRecord(element->layer().uuid));
}

CADDoc::Member::Member(CADDoc* doc, const ElementPtr& element) : doc(doc), element(element)
{
    // Watching lasts exactly as long as the entry in m_members: creating the entry starts it and
    // erasing the entry ends it.
    element->setWatcher(this);
}

CADDoc::Member::~Member()
{
    element->stopWatching(this);
}

// Straight to the handlers with the element's entry, which the canvas item is told from: a nudge
// of a large selection comes through once per element, without a lookup or a connection. A change
// made on another thread is followed on this one, as a queued call would have been.
void CADDoc::Member::elementGeometryChanged(DocElementEx* e, const ElementGeometry::Ptr& geometry)
{
    if (QThread::currentThread() == doc->thread())
        doc->onElementGeometryChanged(*this, geometry);
    else
        doc->followChangeElsewhere(e, ElementChange::Geometry);
}

void CADDoc::Member::elementLayerChanged(DocElementEx* e, const Layer& newLayer, const Layer& old)
{
    // The two references end with this call, so a change from another thread takes copies of both
    // layers along.
    if (QThread::currentThread() == doc->thread())
        doc->onElementLayerChanged(*this, newLayer, old);
    else
        doc->followChangeElsewhere(e, ElementChange::Layer,
                                   std::make_shared<const std::pair<Layer, Layer>>(newLayer, old));
}

void CADDoc::Member::elementGroupsChanged(DocElementEx* e)
{
    if (QThread::currentThread() == doc->thread())
        doc->onElementGroupsChanged(e);
    else
        doc->followChangeElsewhere(e, ElementChange::Groups);
}

void CADDoc::followChangeElsewhere(const DocElementEx* element, ElementChange change,
                                   std::shared_ptr<const std::pair<Layer, Layer>> layers)
{
    // Posted with the document as receiver, so the call runs on the document's thread and is
    // dropped if the document is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, element, change, layers] {
            // The captured address serves only as a key. The element may have been removed and
            // freed before this runs, so it must not be dereferenced until an entry is found,
            // which then keeps it alive.
            auto it = m_members.find(element);
            if (it == m_members.end())
                return;
            Member& member = it->second;
            switch (change) {
            case ElementChange::Layer:
                onElementLayerChanged(member, layers->first, layers->second);
                break;
            case ElementChange::Groups:
                onElementGroupsChanged(member.element.get());
                break;
            case ElementChange::Geometry:
                // The element's shape as it is now, which a later change may have replaced.
                onElementGeometryChanged(member, member.element->geometry());
                break;
            }
        },
        Qt::QueuedConnection);
}

// Enters the element in the list, the members and the identifier index together. It must not be
// null or already a member: try_emplace would return the old entry while the list and the
// identifier count took the element twice.
CADDoc::Member& CADDoc::indexElement(const ElementPtr& element)
{
    m_elements.append(element);
    Member& member = m_members.try_emplace(element.get(), this, element).first->second;
    IdEntry& entry = m_byId[element->id()];
    // The first element with an identifier finds a count of 0 and becomes the one findElement
    // returns; the second finds 1 and only raises the count to 2.
    if (entry.count++ == 0)
        entry.first = element;
    m_groupIndexDirty = true;
    return member;
}

void CADDoc::attachElement(const ElementPtr& element)
{
    Member& member = indexElement(element);
    // The entry keeps the item so that later changes go to it directly, without a search in the
    // scene.
    member.item = m_scene->addElementItem(this, element, false);
}

void CADDoc::addElement(ElementPtr element)
{
    if (!element || contains(element.get()))
        return;
    // Done before the element is watched, so this change of layer does not come back as an edit.
    // The layer is therefore queued by hand below.
    bindLayer(element);
    attachElement(element);
    queueLayerChanges({element->layer().uuid});
    emit elementsChanged();
    markChanged();
}

void CADDoc::addElementToActiveLayer(ElementPtr element)
{
    if (!element || contains(element.get()))
        return;
    // The element's own layer is ignored here, unlike in addElement.
    element->setLayer(layer(m_activeLayerId));
    attachElement(element);
    queueLayerChanges({element->layer().uuid});
    emit elementsChanged();
    markChanged();
}

void CADDoc::addElements(const ElementList& list)
{
    // An element listed twice is a member by its second time.
    QStringList layerIds;
    for (const auto& e : list) {
        if (!e || contains(e.get()))
            continue;
        bindLayer(e);
        attachElement(e);
        // Runs of one layer, as a design's elements mostly come, are queued once.
        if (layerIds.isEmpty() || layerIds.last() != e->layer().uuid)
            layerIds.append(e->layer().uuid);
    }
    // One batch entry, one signal and one mark serve the whole list, however many elements it
    // held.
    queueLayerChanges(layerIds);
    emit elementsChanged();
    markChanged();
}

void CADDoc::addElementsSelected(const ElementList& list, const ElementList& select)
{
    // As addElements, but the canvas items are made once the selection is in place, so that they
    // start as they will show: selecting many items already on the canvas one by one costs more
    // than making the items.
    QStringList layerIds;
    std::vector<std::pair<ElementPtr, Member*>> added;
    added.reserve(static_cast<std::size_t>(list.size()));
    for (const auto& e : list) {
        if (!e || contains(e.get()))
            continue;
        bindLayer(e);
        // The addresses of the entries are used again after the loop, so the container must not
        // move them while more are inserted.
        Member& member = indexElement(e);
        added.emplace_back(e, &member);
        if (layerIds.isEmpty() || layerIds.last() != e->layer().uuid)
            layerIds.append(e->layer().uuid);
    }
    // Can only follow the loop: addToSelection refuses elements that are not members yet, and the
    // groups are gathered from the element list.
    const bool selectionMoved = replaceSelection(select);
    // The items already on the canvas follow now; the new ones are made in line.
    if (selectionMoved)
        m_scene->followSelection(this);
    for (const auto& [element, member] : added)
        member->item = m_scene->addElementItem(this, element, false);
    queueLayerChanges(layerIds);
    emit elementsChanged();
    markChanged();
    // Listeners are told last, when each new element has its canvas item.
    if (selectionMoved)
        notifySelection();
}

void CADDoc::removeElement(const ElementList& list)
{
    ElementList selected;
    for (const auto& e : list)
        if (isSelected(e))
            selected.append(e);
    // Done while the elements are still members. Deselecting one member of a group takes the rest
    // of that group out of the selection too.
    if (!selected.isEmpty())
        deselectElements(selected);

    QStringList layerIds;
    // A set, so that an element listed twice lowers the count of its identifier only once.
    std::unordered_set<const DocElementEx*> gone;
    for (const auto& e : list) {
        if (!e)
            continue;
        // Taken from elements that are not members too: toolpaths and scene are asked to drop
        // whatever non-null element the caller names.
        layerIds.append(e->layer().uuid);
        QStringList unused;
        m_toolpaths.removeElement(e, unused);
        if (contains(e.get()))
            gone.insert(e.get());
        m_scene->removeElementItem(e);
    }

    // One pass over the list, so that removing many elements stays linear.
    if (!gone.empty()) {
        QSet<QString> rescan;
        // The plain pointers stay valid through this loop because m_elements still holds the
        // elements; they are erased from it only afterwards.
        for (const DocElementEx* e : gone) {
            forgetMember(e);
            auto it = m_byId.find(e->id());
            if (it == m_byId.end())
                continue;
            if (--it->count <= 0)
                m_byId.erase(it);
            else if (it->first.get() == e)
                rescan.insert(e->id());
        }
        // remove_if moves the remaining elements forward in their old order, which is the order
        // the identifier index relies on below.
        m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                        [&gone](const ElementPtr& e) { return gone.count(e.get()) != 0; }),
                         m_elements.end());
        if (!rescan.isEmpty()) {
            // The identifier is still in use but the element it led to is gone. If a, b and c
            // share it and a is removed, the count falls to 2, the pointer is emptied here and the
            // pass below sets it to b, the first left in the list.
            for (const QString& id : rescan)
                m_byId[id].first.reset();
            for (const auto& e : m_elements) {
                if (!rescan.contains(e->id()))
                    continue;
                ElementPtr& first = m_byId[e->id()].first;
                if (!first)
                    first = e;
            }
        }
        // Dropped, not only marked: the index would otherwise keep the removed elements alive
        // until the next group look-up, which then pays for freeing them.
        m_groupIndex.clear();
        m_groupIndexDirty = true;
    }

    // The elements no longer report anything, so their layers are queued here for the toolpaths
    // that depend on them.
    queueLayerChanges(layerIds);
    emit elementsChanged();
    markChanged();
}

// ---------------------------------------------------------------------------------------------
// Selection

QStringList CADDoc::selectedIds() const
{
    QStringList out;
    for (const auto& e : m_selection)
        out.append(e->id());
    return out;
}

QStringList CADDoc::selectedIdList(CADDoc* doc)
{
    return doc->selectedIds();
}

bool CADDoc::isSelected(const ElementPtr& element) const
{
    return element && m_selectedSet.count(element.get()) != 0;
}

bool CADDoc::isSelected(const QString& elementId) const
{
    // If several elements share the identifier, the answer is about the first of them only.
    return isSelected(findElement(elementId));
}

void CADDoc::setElementSelected(const ElementPtr& element, bool selected)
{
    if (!element)
        return;
    selected ? selectElements({element}) : deselectElements({element});
}

bool CADDoc::isHighlighted(const ElementPtr& element) const
{
    return element && m_highlighted.count(element.get()) != 0;
}

bool CADDoc::isHighlighted(const QString& elementId) const
{
    return isHighlighted(findElement(elementId));
}

int CADDoc::selectedClosedCount() const
{
    int n = 0;
    for (const auto& e : m_selection)
        if (elementIsClosed(e->geometry()))
            ++n;
    return n;
}

QRectF CADDoc::selectionBounds() const
{
    return boundingRectOf(m_selection);
}

QPointF CADDoc::selectionCenter() const
{
    const QRectF r = selectionBounds();
    return QPointF(r.left() + r.width() / 2.0, r.top() + r.height() / 2.0);
}

const CADDoc::ElementList& CADDoc::groupMembers(const QString& outerGroupId) const
{
    // Built at the first question after a change, so that a run of edits costs one pass and not
    // one each. The returned reference is good only until the index is cleared or rebuilt; do not
    // keep it across a change of elements or groups.
    if (m_groupIndexDirty) {
        m_groupIndex.clear();
        for (const auto& e : m_elements)
            if (e->isGrouped())
                m_groupIndex[e->outerGroupId()].append(e);
        m_groupIndexDirty = false;
    }
    // A lasting empty list, because the method returns a reference.
    static const ElementList none;
    auto it = m_groupIndex.constFind(outerGroupId);
    return it == m_groupIndex.constEnd() ? none : it.value();
}

void CADDoc::setSelectionList(const ElementList& list)
{
    // m_selection keeps the order of picking and m_selectedSet answers look-ups; both must hold
    // the same elements. No signal is sent from here: the caller follows up with notifySelection.
    m_selection = list;
    m_selectedSet.clear();
    for (const auto& e : m_selection)
        m_selectedSet.insert(e.get());
    updateHighlighted();
}

void CADDoc::notifySelection()
{
    emit selectionChanged();
    emit selectedElementsChanged();
}

void CADDoc::updateHighlighted()
{
    // Renewed even for an empty selection, since that is a change of selection as well.
    m_selectionRevision = nextSelectionRevision();
    m_highlighted.clear();
    if (m_selection.isEmpty())
        return;
    // The highlight belongs to the element picked last, with its group. After picking a and then
    // the group of b and c, the last one is in that group, so b and c are highlighted and a is
    // only selected.
    const ElementPtr& last = m_selection.last();
    m_highlighted.insert(last.get());
    if (last->isGrouped())
        for (const auto& e : groupMembers(last->outerGroupId()))
            m_highlighted.insert(e.get());
}

void CADDoc::selectElements(const ElementList& list)
{
    if (addToSelection(list))
        notifySelection();
}

bool CADDoc::addToSelection(const ElementList& list)
{
    // Returns whether something was added and leaves the signals to the caller, which lets
    // addElementsSelected make its canvas items in between.
    bool added = false;
    auto append = [this](const ElementPtr& e) {
        m_selection.append(e);
        m_selectedSet.insert(e.get());
    };
    for (const auto& e : list) {
        // Only elements of this document: anything else would stay selected after it is gone.
        if (!e || isSelected(e) || e->isLocked() || !contains(e.get()))
            continue;
        // The picked element goes in before its group, so the group loop finds it selected and
        // does not add it again.
        append(e);
        added = true;
        // Group members come along whatever their layers say: a group is picked as one.
        if (e->isGrouped())
            for (const auto& m : groupMembers(e->outerGroupId()))
                if (!isSelected(m))
                    append(m);
    }
    if (!added)
        return false;
    // Once after the whole list, since only the last element decides the highlight.
    updateHighlighted();
    return true;
}

void CADDoc::deselectElements(const ElementList& list)
{
    // Groups leave as one: naming b of a selected group of b and c drops c as well. Elements of
    // the list that are not selected do no harm.
    std::unordered_set<const DocElementEx*> drop;
    QSet<QString> groups;
    for (const auto& e : list) {
        if (!e)
            continue;
        drop.insert(e.get());
        if (e->isGrouped())
            groups.insert(e->outerGroupId());
    }
    ElementList kept;
    kept.reserve(m_selection.size());
    for (const auto& e : m_selection) {
        const bool inGroup = e->isGrouped() && groups.contains(e->outerGroupId());
        if (!inGroup && drop.count(e.get()) == 0)
            kept.append(e);
    }
    // The loop can only leave elements out, so an equal size means that nothing was dropped and no
    // signal is due.
    if (kept.size() == m_selection.size())
        return;
    setSelectionList(kept);
    notifySelection();
}

void CADDoc::setSelectedElements(const ElementList& list)
{
    if (replaceSelection(list))
        notifySelection();
}

bool CADDoc::replaceSelection(const ElementList& list)
{
    // Emptying an already empty selection reports no change, which saves the listeners a notice.
    if (list.isEmpty()) {
        if (m_selection.isEmpty())
            return false;
        setSelectionList({});
        return true;
    }
    // The list must not be m_selection itself, which is emptied here before the list is read.
    m_selection.clear();
    m_selectedSet.clear();
    m_highlighted.clear();
    m_selectionRevision = nextSelectionRevision();
    // Sized once: an insert selects thousands of elements in one go.
    m_selection.reserve(list.size());
    m_selectedSet.reserve(static_cast<std::size_t>(list.size()));
    return addToSelection(list);
}

void CADDoc::clearSelection()
{
    if (replaceSelection({}))
        notifySelection();
}

void CADDoc::selectAll()
{
    // Adds to what is already selected and passes over hidden and locked elements, though a group
    // brings its members along.
    selectElements(selectableElements());
}

// ---------------------------------------------------------------------------------------------
// Layers

Layer CADDoc::layer(const QString& id) const
{
    // Gives a copy; changing it does not change the document. An unknown identifier gives a
    // default layer, where findLayerRecord falls back to the active one.
    for (const Layer& l : m_layers)
        if (l.uuid == id)
            return l;
    return Layer();
}

Layer CADDoc::activeLayer() const
{
    return layer(m_activeLayerId);
}

Layer CADDoc::findLayerRecord(const QString& id) const
{
    for (const Layer& l : m_layers)
        if (l.uuid == id)
            return l;
    return activeLayer();
}

void CADDoc::ensureDefaultLayer()
{
    // Does nothing once there is a layer, so it may be called repeatedly.
    if (!m_layers.empty())
        return;
    Layer defaultLayer{QString()};
    defaultLayer.name = "DEFAULT";
    setLayers({defaultLayer});
    setActiveLayer(QString());
}

void CADDoc::setActiveLayer(const QString& id)
{
    auto it = std::find_if(m_layers.begin(), m_layers.end(), [&id](const Layer& l) { return l.uuid == id; });
    if (it != m_layers.end()) {
        // Set before setLayers is called, which would otherwise adjust the layers around the
        // previous active one.
        m_activeLayerId = id;
        if (!it->visible || it->locked) {
            // Shown and pickable at once: the elements' copies follow and the change is saved.
            std::vector<Layer> list = m_layers;
            // The position is worked out while the iterator is still valid; setLayers replaces
            // m_layers.
            Layer& l = list[static_cast<std::size_t>(it - m_layers.begin())];
            l.visible = true;
            l.locked = false;
            setLayers(list);
        }
        return;
    }
    // An unknown identifier makes the first layer active.
    if (!m_layers.empty())
        m_activeLayerId = m_layers.front().uuid;
    markChanged();
}

void CADDoc::setLayers(const std::vector<Layer>& layers)
{
    // On return the active layer is in the list, visible and unlocked. An empty list could not
    // fulfil that and is ignored.
    if (layers.empty())
        return;

    // Old and new identifiers together, so that toolpaths on a layer that has just been taken out
    // hear of it too. Going from layers A and B to B and C queues B, C and A.
    QStringList ids;
    QSet<QString> seen;
    for (const Layer& l : layers)
        if (!seen.contains(l.uuid)) {
            seen.insert(l.uuid);
            ids.append(l.uuid);
        }
    for (const Layer& l : m_layers)
        if (!seen.contains(l.uuid)) {
            seen.insert(l.uuid);
            ids.append(l.uuid);
        }

    m_layers = layers;
    auto indexOf = [this](const QString& id) {
        for (std::size_t i = 0; i < m_layers.size(); ++i)
            if (m_layers[i].uuid == id)
                return static_cast<int>(i);
        return -1;
    };
    auto activate = [this](std::size_t i) {
        m_activeLayerId = m_layers[i].uuid;
        m_layers[i].visible = true;
        m_layers[i].locked = false;
    };
    // If the active layer is no longer in the list, the first one takes over and is made visible
    // and unlocked.
    if (indexOf(m_activeLayerId) < 0)
        activate(0);
    const Layer& current = m_layers[static_cast<std::size_t>(indexOf(m_activeLayerId))];
    if (!current.visible || current.locked) {
        // Prefers a layer that is usable as it stands over changing one. With the first hidden,
        // the second locked and the third usable, the third becomes active; only if none is usable
        // is the first shown and unlocked.
        auto usable = std::find_if(m_layers.begin(), m_layers.end(),
                                   [](const Layer& l) { return l.visible && !l.locked; });
        if (usable != m_layers.end())
            m_activeLayerId = usable->uuid;
        else
            activate(0);
    }

    // Spares a search through the layers for each element. For a repeated identifier the first
    // layer counts, as it does in layer.
    QHash<QString, int> byId;
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        if (!byId.contains(m_layers[i].uuid))
            byId.insert(m_layers[i].uuid, static_cast<int>(i));
    // Elements whose layer has gone are moved to this one.
    const Layer active = m_layers[static_cast<std::size_t>(byId.value(m_activeLayerId))];

    ElementList leaving;
    // A copy: the element slots run while we go through it.
    const ElementList elements = m_elements;
    for (const auto& e : elements) {
        auto it = byId.constFind(e->layer().uuid);
        const Layer record = it == byId.constEnd() ? active : m_layers[static_cast<std::size_t>(it.value())];
        // Given even if the identifier stays the same, since the name, visibility or lock in the
        // element's copy may be out of date. The element's watcher passes the change on to its
        // canvas item.
        e->setLayer(record);
        if ((!record.visible || record.locked) && isSelected(e))
            leaving.append(e);
    }
    // After the loop, in one call, so that the selection is rebuilt and announced once.
    if (!leaving.isEmpty())
        deselectElements(leaving);
    queueLayerChanges(ids);
    markChanged();
}

// ---------------------------------------------------------------------------------------------
// Background, tiling, units, grid, stock

void CADDoc::backgroundStepChanged()
{
    emit backgroundSettingsChanged(m_background);
    markChanged();
}

void CADDoc::setBackgroundVisible(bool visible)
{
    m_background.visible = visible;
    backgroundStepChanged();
}

void CADDoc::setBackgroundRotation(double degrees)
{
    m_background.rotation = degrees;
    backgroundStepChanged();
}

void CADDoc::setBackgroundScale(double scale)
{
    // Written as a negation so that a value that is not a number is refused along with zero and
    // negative ones.
    if (!(scale > 0.0))
        return;
    m_background.scale = scale;
    backgroundStepChanged();
}

void CADDoc::setBackgroundOpacity(double opacity)
{
    // Same test as for the scale; a picture is hidden through its visible flag and not by zero
    // opacity.
    if (!(opacity > 0.0))
        return;
    m_background.opacity = opacity;
    backgroundStepChanged();
}

void CADDoc::setBackgroundPosition(double x, double y)
{
    m_background.position = QPointF(x, y);
    backgroundStepChanged();
}

void CADDoc::setBackgroundSettings(const BackgroundSettings& settings)
{
    m_background = settings;
    emit backgroundSettingsChanged(m_background);
    emit backgroundImageChanged(m_background.image);
    markChanged();
}

bool CADDoc::setBackgroundImage(const QImage& image)
{
    // These notices go out while the previous image is still in place; the new one is announced by
    // its own signal afterwards.
    resetBackgroundPlacement(true);
    m_background.image = image;
    emit backgroundImageChanged(m_background.image);
    markChanged();
    return true;
}

void CADDoc::setTileSettings(const TileSettings& tiles)
{
    m_tiles = tiles;
    // The index as asked for, against which the limits below are checked. With 4 tiles an index of
    // 6 becomes 3. Without usable tiling a positive index goes to 0, and a negative one becomes 0
    // in both cases.
    const int i = tiles.currentIndex;
    if (m_tiles.enabled && m_tiles.tileHeight > 0.0) {
        const int n = joblimits::tileCount(m_job.height, m_tiles);
        if (i >= n)
            m_tiles.currentIndex = n - 1;
    } else if (i > 0) {
        m_tiles.currentIndex = 0;
    }
    if (i < 0)
        m_tiles.currentIndex = 0;
    if (m_tiles.marginX < 0.0)
        m_tiles.marginX = 0.0;
    m_toolpaths.invalidateAll();
    markChanged();
    emit tileSettingsChanged();
}

int CADDoc::tileCount() const
{
    return joblimits::tileCount(m_job.height, m_tiles);
}

Rect2 CADDoc::currentTileRect() const
{
    Rect2 r;
    if (!m_tiles.enabled) {
        r.Clear();
        return r;
    }
    // The tile reaches beyond its own band by the overlap and beyond the stock by the margin. With
    // a width of 400, tile height 300, overlap 10, margin 5 and index 1 it runs from (-5, 290) to
    // (405, 610).
    const double i = m_tiles.currentIndex;
    r.Set(Point2d(-m_tiles.marginX, i * m_tiles.tileHeight - m_tiles.overlapY),
          Point2d(m_job.width + m_tiles.marginX, (i + 1.0) * m_tiles.tileHeight + m_tiles.overlapY));
    return r;
}

void CADDoc::setDisplayMM(bool mm)
{
    // Set first, because both the variables and setGridSpacing below go by the unit. Stored job
    // lengths stay in millimetres; only what is shown changes.
    m_job.displayMM = mm;
    updateExpressionVariables();
    emit displayUnitsChanged();
    setGridSpacing(mm ? m_app->gridSpacingMM() : m_app->gridSpacingInch());
    markChanged();
}

double CADDoc::unitFactor() const
{
    // Multiplies a length in millimetres to give the shown one: 50.8 becomes 2 in inches.
    return m_job.displayMM ? 1.0 : 1.0 / kMmPerInch;
}

QString CADDoc::unitSuffix() const
{
    return m_job.displayMM ? QStringLiteral("mm") : QStringLiteral("in");
}

void CADDoc::setGridSpacing(double spacing)
{
    // Counted in the display unit, unlike the job's lengths. The application remembers one spacing
    // for each unit, so switching back brings back the spacing last used with that unit.
    m_job.gridSpacing = std::max(joblimits::kLeastGridSpacing, spacing);
    if (m_job.displayMM)
        m_app->setGridSpacingMM(m_job.gridSpacing);
    else
        m_app->setGridSpacingInch(m_job.gridSpacing);
    emit gridChanged(m_job.gridSpacing, m_job.gridEnabled);
    markChanged();
}

void CADDoc::setGridEnabled(bool enabled)
{
    m_job.gridEnabled = enabled;
    emit gridChanged(m_job.gridSpacing, m_job.gridEnabled);
    markChanged();
}

vx::Bounds CADDoc::stockBox() const
{
    vx::Bounds box;
    // The stock as seen from the program zero, with its top at -zeroZ. For 400 by 300 by 25.4 and
    // a zero at (10, 20, 0) the box runs from (-10, -20, -25.4) to (390, 280, 0).
    const double dx = -m_job.zeroX, dy = -m_job.zeroY, dz = -(m_job.zeroZ + m_job.thickness);
    box.Include(Point(dx, dy, dz));
    box.Include(Point(m_job.width + dx, m_job.height + dy, m_job.thickness + dz));
    return box;
}

// ---------------------------------------------------------------------------------------------
// Undo entry points

// Holds the element notices of one undo step: its elements are marked in the batch as they change,
// the document is marked changed and the batch timer started once when the step is done. The
// listeners of fileChanged (the title, the layer list) read the document's state, not the count.
class CADDoc::HeldEdit
{
public:
    explicit HeldEdit(CADDoc* doc) : m_doc(doc) { ++m_doc->m_holdDepth; }
    ~HeldEdit()
    {
        // Holds may be nested; only the end of the outermost one lets the notices go.
        if (--m_doc->m_holdDepth > 0)
            return;
        if (m_doc->m_heldTimer) {
            m_doc->m_heldTimer = false;
            m_doc->m_changeTimer.start();
        }
        // The flag is lowered before the call, so a listener that starts another hold finds a
        // fresh state.
        if (m_doc->m_heldChange) {
            m_doc->m_heldChange = false;
            m_doc->markChanged();
        }
    }
    // A copy would lower the depth once more than it was raised.
    HeldEdit(const HeldEdit&) = delete;
    HeldEdit& operator=(const HeldEdit&) = delete;

private:
    CADDoc* m_doc;
};

void CADDoc::pushUndo(UndoActionPtr entry)
{
    if (!entry)
        return;
    {
        // Ends before undoChanged is sent, so that its listeners find the document already marked.
        HeldEdit held(this);
        m_undo.push(entry);
    }
    emit undoChanged();
}

void CADDoc::undo()
{
    // An entry that spins an event loop must not let a second step run while it is on neither
    // list.
    if (m_undo.isRunning() || !m_undo.canUndo())
        return;
    {
        HeldEdit held(this);
        m_undo.undo();
    }
    // Relief and selection are put right before the signals, whose listeners may read both.
    afterUndoStep();
    emit undoChanged();
    emit undoCompleted();
}

void CADDoc::redo()
{
    if (m_undo.isRunning() || !m_undo.canRedo())
        return;
    {
        HeldEdit held(this);
        m_undo.redo();
    }
    afterUndoStep();
    emit undoChanged();
}

void CADDoc::afterUndoStep()
{
    // Carried out at once, so the composite matches the step when the caller announces it.
    if (m_artDoc && m_artDoc->needsRebuild())
        m_artDoc->rebuildCompositeModel();
    // Keeps the rule that a selected element belongs to the document, whichever way the step took
    // elements out.
    ElementList kept;
    for (const auto& e : m_selection)
        if (contains(e.get()))
            kept.append(e);
    if (kept.size() != m_selection.size()) {
        setSelectionList(kept);
        notifySelection();
    }
}

void CADDoc::clearRedo()
{
    m_undo.clearRedo();
    emit undoChanged();
}

void CADDoc::clearUndo()
{
    m_undo.clear();
    emit undoChanged();
}

void CADDoc::pushCheckpoint()
{
    m_undo.pushCheckpoint();
}

void CADDoc::removeCheckpoints()
{
    m_undo.removeCheckpoints();
}

void CADDoc::collapseToCheckpoint(QString name)
{
    m_undo.collapseToCheckpoint(name);
}

void CADDoc::rollbackToCheckpoint()
{
    while (m_undo.hasCheckpoint()) {
        const int before = m_undo.undoList().size();
        // Goes through undo, so each step brings its own cleaning up and signals.
        undo();
        // An undo that could not run (re-entered) would loop for ever.
        if (m_undo.undoList().size() == before)
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Change queue and slots

void CADDoc::queueLayerChanges(const QStringList& ids)
{
    for (const QString& id : ids)
        m_changes->layerIds.insert(id);
    startChangeTimer();
}

void CADDoc::startChangeTimer()
{
    // During a held edit only the wish is noted; HeldEdit starts the timer once at the end.
    if (m_holdDepth > 0)
        m_heldTimer = true;
    else
        m_changeTimer.start();
}

void CADDoc::queueElementChange(const ElementPtr& element)
{
    if (element)
        queueElementChangeById(element->id());
    else
        noteElementChange();
}

void CADDoc::queueElementChangeById(const QString& id)
{
    // An unknown identifier queues no element but still counts as a change of the document.
    if (ElementPtr found = findElement(id)) {
        auto it = m_members.find(found.get());
        if (it != m_members.end())
            queueMember(it->second);
    }
    noteElementChange();
}

void CADDoc::queueMember(Member& member)
{
    // The stamp tells at once whether the element is already waiting. In batch 7 its first change
    // stamps it 7 and queues it, and further ones return here. onChangeTimer raises the number to
    // 8, which makes the old stamps stale without visiting them.
    if (member.queuedIn == m_batchSerial)
        return;
    member.queuedIn = m_batchSerial;
    // The batch shares ownership, so an element removed before the timer fires is still there to
    // be read.
    m_changes->elements.push_back(member.element);
    // A later change of layer queues both layers itself. Elements mostly come in runs of one
    // layer: the run's identifier is hashed once. Elements of one layer share its identifier's
    // text, which settles the comparison without reading it.
    const QString& layerId = member.element->layer().uuid;
    const std::optional<QString>& last = m_changes->lastLayerId;
    if (!last || (!last->isSharedWith(layerId) && *last != layerId)) {
        m_changes->layerIds.insert(layerId);
        m_changes->lastLayerId = layerId;
    }
}

void CADDoc::forgetMember(const DocElementEx* element)
{
    auto it = m_members.find(element);
    if (it == m_members.end())
        return;
    // The stamp goes with the entry, so the same element added again could be queued twice in this
    // batch.
    if (it->second.queuedIn == m_batchSerial)
        m_changes->mayRepeat = true;
    m_members.erase(it);
}

void CADDoc::noteElementChange()
{
    startChangeTimer();
    if (m_holdDepth > 0)
        m_heldChange = true;
    else
        markChanged();
}

void CADDoc::onElementGeometryChanged(Member& member, const ElementGeometryPtr& geometry)
{
    queueMember(member);
    noteElementChange();
    // The item does not read the identifier: a copy of it would touch one more block per element.
    if (member.item)
        member.item->onGeometryChanged(geometry, QString());
}

void CADDoc::onElementLayerChanged(Member& member, const Layer& newLayer, const Layer& old)
{
    // The document's own bookkeeping comes first, then the item is told.
    onElementLayerChanged(member.element.get(), newLayer, old);
    if (member.item)
        member.item->onLayerChanged(member.element.get(), newLayer, old);
}

void CADDoc::onElementGroupsChanged(DocElementEx* e)
{
    if (!e)
        return;
    // Either the old or the new group may be affected, so the whole index is rebuilt at the next
    // look-up.
    m_groupIndexDirty = true;
    queueElementChangeById(e->id());
    if (isSelected(findElement(e->id()))) {
        // Which elements are selected has not changed, only how far the highlight reaches, so
        // selectionChanged is not sent.
        updateHighlighted();
        emit selectedElementsChanged();
    }
}

void CADDoc::onElementLayerChanged(DocElementEx*, Layer newLayer, Layer old)
{
    // Both layers, since toolpaths on the one lose the element and those on the other gain it.
    // With equal identifiers only the layer's record was renewed, and setLayers marks the document
    // itself.
    queueLayerChanges({newLayer.uuid, old.uuid});
    if (newLayer.uuid != old.uuid)
        markChanged();
}

void CADDoc::onChangeTimer()
{
    // The batch is taken out and a new one put in its place before a listener runs, so changes
    // made by listeners land in the next batch and not in the lists being read. The serial number
    // has to move on with it, or elements queued before would be taken for waiting ones.
    std::shared_ptr<DocChanges> batch = m_changes;
    m_changes = m_spareChanges ? std::move(m_spareChanges) : std::make_shared<DocChanges>();
    ++m_batchSerial;
    if (batch->mayRepeat) {
        // Each element once, where it first came.
        auto& list = batch->elements;
        std::unordered_set<const DocElementEx*> seen;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&seen](const ElementPtr& e) { return !seen.insert(e.get()).second; }),
                   list.end());
    }
    bool touchedSelection = false;
    for (const auto& e : batch->elements)
        if (isSelected(e)) {
            touchedSelection = true;
            break;
        }
    // The identifiers are for the toolpaths to look up: without any, a nudge of a large design
    // would hash every one of them for nobody.
    QSet<QString> ids;
    if (m_toolpaths.toolpathCount() > 0) {
        ids.reserve(static_cast<int>(batch->elements.size()));
        for (const auto& e : batch->elements)
            ids.insert(e->id());
    }
    // Each stale input invalidates its toolpath, which tells the document; the views hear of it
    // once per batch.
    m_holdToolpathNotice = true;
    bool affected = m_toolpaths.elementsChanged(ids);
    // Each layer is asked even after one has matched, because layersChanged may invalidate further
    // toolpaths.
    for (const QString& id : batch->layerIds)
        if (m_toolpaths.layersChanged(id))
            affected = true;
    m_holdToolpathNotice = false;
    // However many toolpaths reported a change during the two calls above, the views get one
    // signal.
    if (m_toolpathNoticeHeld) {
        m_toolpathNoticeHeld = false;
        emit toolpathChanged();
    }
    // Started only after elements and layers have both been passed on.
    if (affected)
        m_toolpaths.start();
    if (!batch->layerIds.isEmpty())
        emit elementsChanged();
    if (touchedSelection)
        emit selectedElementsChanged();
    vx::LogInfo("CADDoc::onChangeTimer() - " + std::to_string(batch->elements.size()) + " in queue");
    // The next batch keeps this one's room: a large batch grown again each time costs as much as
    // the queueing itself.
    if (batch.use_count() == 1) {
        batch->elements.clear();
        batch->layerIds.clear();
        batch->lastLayerId.reset();
        batch->mayRepeat = false;
        m_spareChanges = std::move(batch);
    }
}

void CADDoc::onCompositeModelChanged()
{
    // The pointer is still null while the constructor creates the relief, and null again after the
    // destructor has let go of it.
    if (!m_artDoc)
        return;
    // The time covers the slots connected directly to the signal as well. It is logged in seconds:
    // 125000 microseconds are 0.125.
    const auto start = std::chrono::steady_clock::now();
    emit compositeModelChanged(m_artDoc->compositeImage());
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    vx::LogInfo("CADDoc::onCompositeModelChanged() " +
                vx::FormatNumber(static_cast<double>(micros) / 1e6, 3));
    m_toolpaths.reliefChanged();
    m_toolpaths.onReliefChanged();
}

// ---------------------------------------------------------------------------------------------
// What the toolpaths read

ToolpathDocument::GeometryPtr CADDoc::findElementGeometry(const QString& uuid) const
{
    // An unknown identifier gives a null pointer, which the caller has to expect.
    ElementPtr e = findElement(uuid);
    return e ? e->geometry() : GeometryPtr();
}

QVector<ToolpathDocument::GeometryPtr> CADDoc::elementGeometriesOnLayer(const QString& layerId) const
{
    // One entry for each element on the layer, including a null one if an element has no geometry.
    QVector<GeometryPtr> out;
    for (const auto& e : m_elements)
        if (e->layer().uuid == layerId)
            out.append(e->geometry());
    return out;
}

void CADDoc::notifyToolpathChanged()
{
    // While onChangeTimer passes a batch on, the notice is only remembered and sent once
    // afterwards.
    if (m_holdToolpathNotice)
        m_toolpathNoticeHeld = true;
    else
        emit toolpathChanged();
}

ReliefSnapshot CADDoc::reliefSnapshot() const
{
    ReliefSnapshot snapshot;
    // Without relief components the snapshot stays as constructed, with no composite set by this
    // method.
    if (!m_artDoc || m_artDoc->componentCount() == 0)
        return snapshot;
    // The local pointer keeps the relief alive while its frame is read by reference.
    const std::shared_ptr<art::Doc> relief = m_artDoc->reliefDoc();
    const auto& frame = relief->frame();
    snapshot.relief = relief->composite();
    snapshot.cellSize = frame.cellSize;
    snapshot.originX = frame.originX;
    snapshot.originY = frame.originY;
    snapshot.thickness = m_job.thickness;
    return snapshot;
}
