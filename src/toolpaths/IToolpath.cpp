/*
 * Holds what the toolpath kinds share: identity, enabled state, a selection of elements or layers,
 * and the JSON form of these. Selection edits are made under m_toolpathMutex, and invalidate and
 * the signals follow once it is released. Every selection entry caches its polylines; a geometry
 * change only clears the cached flag, and gatherInput later rereads the stale entries and joins
 * them all into one input. Where both elements and layers are listed, the elements decide the
 * input.
 */
#include "toolpaths/IToolpath.h"

#include "cad2d/Parameter.h"

#include "base/threads/progress.h"
#include "base/uuidmap.h"
#include "elements/DocElementEx.h"
#include "toolpaths/CalcTimeOutput.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>

IToolpath::IToolpath(ToolpathDocument* document, const QString& uuid, int version)
    : m_version(version), m_document(document), m_uuid(uuid)
{}

// The copy gets its own uuid and version and starts as a fresh QObject, so no signal connections
// come along. Only the other object's mutex is needed, as nobody else can reach this one yet.
// Hover state and error are not taken over.
IToolpath::IToolpath(const IToolpath& other, const QString& uuid, int version)
    : QObject(), std::enable_shared_from_this<IToolpath>(), m_version(version), m_document(other.m_document),
      m_uuid(uuid), m_name(other.m_name)
{
    {
        std::lock_guard<std::mutex> lock(other.m_toolpathMutex);
        m_elementEntries = other.m_elementEntries;
        m_layerEntries = other.m_layerEntries;
    }
    m_machiningTime.store(other.m_machiningTime.load());
    m_enabled.store(other.m_enabled.load());
}

IToolpath::~IToolpath() = default;

std::vector<qvTool> IToolpath::tools() const
{
    return {tool()};
}

std::string IToolpath::errorMessage() const
{
    return m_errorMessage;
}

void IToolpath::setError(int code, const std::string& message)
{
    // The text is written before the code is stored, so whoever sees the new code finds its
    // message in place.
    m_errorMessage = message;
    m_errorCode.store(code);
}

void IToolpath::emitChanged()
{
    emit toolpathChanged(this);
    emit toolpathDocumentChanged(this);
}

double IToolpath::documentRetractHeight() const
{
    return m_document ? m_document->retractHeight() : 3.0;
}

void IToolpath::setElementIds(const QStringList& ids)
{
    {
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        // A list of elements replaces a layer selection too. The ids are kept in the given order
        // and, unlike in setSelection, duplicates are not dropped.
        m_layerEntries.clear();
        m_elementEntries.clear();
        m_elementEntries.reserve(ids.size());
        for (const QString& id : ids)
            m_elementEntries.append(SelectionEntry{id, {}, false});
    }
    invalidate();
    emitChanged();
}

void IToolpath::addElementId(const QString& id)
{
    // containsElementId locks the mutex itself, so this check must stay outside the locked block
    // below. An id already listed causes neither an invalidation nor a signal.
    if (containsElementId(id))
        return;
    {
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        m_elementEntries.append(SelectionEntry{id, {}, false});
    }
    invalidate();
    emitChanged();
}

void IToolpath::removeElementId(const QString& id)
{
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        // Walks backwards so that removing an entry does not shift those still to be visited, and
        // goes on after a match so that duplicates go too: removing A from A, B, A takes index 2,
        // keeps 1 and takes 0.
        for (int i = m_elementEntries.size() - 1; i >= 0; --i) {
            if (m_elementEntries[i].id == id) {
                m_elementEntries.removeAt(i);
                removed = true;
            }
        }
        // The input is the concatenation of every entry: one stale entry rebuilds it.
        if (removed && !m_elementEntries.isEmpty())
            m_elementEntries.first().cached = false;
    }
    if (removed)
        invalidate();
}

void IToolpath::addElement(const std::shared_ptr<DocElementEx>& element)
{
    if (element)
        addElementId(element->id());
}

void IToolpath::addElements(const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    // Every id that is new invalidates and signals on its own; setElementIds does so once for a
    // whole list.
    for (const std::shared_ptr<DocElementEx>& element : elements)
        addElement(element);
}

void IToolpath::removeElements(const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    for (const std::shared_ptr<DocElementEx>& element : elements)
        if (element)
            removeElementId(element->id());
}

bool IToolpath::containsElementId(const QString& id) const
{
    std::lock_guard<std::mutex> lock(m_toolpathMutex);
    for (const SelectionEntry& entry : m_elementEntries)
        if (entry.id == id)
            return true;
    return false;
}

namespace {

// Marks the first entry with that id stale; false when there is none.
bool markStale(std::mutex& mutex, QVector<SelectionEntry>& entries, const QString& id)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const SelectionEntry& e) { return e.id == id; });
    if (it == entries.end())
        return false;
    // The old polylines stay in the entry until the next gather clears and rereads them.
    it->cached = false;
    return true;
}

// The non-empty paths of a geometry, closed ones closed.
void appendPaths(const ToolpathDocument::GeometryPtr& geometry, std::vector<CPolyline2d>& out)
{
    const int count = geometry->pathCount();
    for (int i = 0; i < count; ++i) {
        bool closed = false;
        CPolyline2d polyline = geometry->polyline(i, closed);
        if (polyline.Size() == 0)
            continue;
        if (closed)
            polyline.Close();
        out.push_back(std::move(polyline));
    }
}

} // namespace

bool IToolpath::elementGeometryChanged(const QString& uuid)
{
    if (!markStale(m_toolpathMutex, m_elementEntries, uuid))
        return false;
    invalidate();
    return true;
}

bool IToolpath::elementsGeometryChanged(const QSet<QString>& uuids)
{
    // One pass and at most one invalidation for the whole set, however many of the listed elements
    // changed.
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        for (SelectionEntry& entry : m_elementEntries) {
            if (uuids.contains(entry.id)) {
                entry.cached = false;
                any = true;
            }
        }
    }
    // Invalidated after the mutex is released, so that listeners may read the selection.
    if (any)
        invalidate();
    return any;
}

QStringList IToolpath::elementIds() const
{
    std::lock_guard<std::mutex> lock(m_toolpathMutex);
    QStringList ids;
    for (const SelectionEntry& entry : m_elementEntries)
        ids.append(entry.id);
    return ids;
}

bool IToolpath::layerChanged(const QString& layerName)
{
    // Invalidated after the mutex is released, so that listeners may read the selection.
    if (!markStale(m_toolpathMutex, m_layerEntries, layerName))
        return false;
    invalidate();
    return true;
}

void IToolpath::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emitChanged();
}

void IToolpath::applyEnabled(bool enabled)
{
    // Stored before the cancel and the signals, so that code run by either already reads the new
    // state. Enabling starts no calculation here.
    m_enabled.store(enabled);
    if (!enabled)
        cancel();
    emit enableChanged(enabled);
    emitChanged();
}

void IToolpath::setEnabled(bool enabled)
{
    if (enabled != m_enabled.load())
        applyEnabled(enabled);
}

void IToolpath::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    // Hovering is display state only: it neither invalidates the toolpath nor reports a document
    // change.
    m_hovered = hovered;
    emit hoverStateChanged(hovered);
}

ToolpathSelection IToolpath::selection() const
{
    std::lock_guard<std::mutex> lock(m_toolpathMutex);
    ToolpathSelection s;
    for (const SelectionEntry& entry : m_elementEntries)
        s.elementIds.append(entry.id);
    for (const SelectionEntry& entry : m_layerEntries)
        s.layerNames.append(entry.id);
    return s;
}

bool IToolpath::setSelection(const ToolpathSelection& selection)
{
    {
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        m_elementEntries.clear();
        m_layerEntries.clear();
        QStringList elements = selection.elementIds;
        QStringList layers = selection.layerNames;
        elements.removeDuplicates();
        layers.removeDuplicates();
        // Layers win here: with elements a and b and layer L given, only L is kept. Each call thus
        // leaves at most one of the two lists filled.
        if (layers.isEmpty()) {
            for (const QString& id : elements)
                m_elementEntries.append(SelectionEntry{id, {}, false});
        } else {
            for (const QString& name : layers)
                m_layerEntries.append(SelectionEntry{name, {}, false});
        }
    }
    // After the mutex: a listener may read the selection back.
    invalidate();
    emitChanged();
    return true;
}

void IToolpath::copySelectionFrom(const IToolpath& other)
{
    // The two mutexes are held one after the other, not together, so two toolpaths copying from
    // each other cannot deadlock. Copying from itself skips the lists but still invalidates.
    if (&other != this) {
        QVector<SelectionEntry> elements, layers;
        {
            std::lock_guard<std::mutex> lock(other.m_toolpathMutex);
            elements = other.m_elementEntries;
            layers = other.m_layerEntries;
        }
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        m_elementEntries = elements;
        m_layerEntries = layers;
    }
    invalidate();
}

void IToolpath::remapIds(IdMap& map)
{
    // The toolpath, its entries and its linked ids all go through the same map, so that references
    // among renewed objects can still agree. The entries are rebuilt without polylines, which
    // makes the next gather look them up under their new ids.
    m_uuid = mapToNewUuid(map, m_uuid);
    {
        // In place: a toolpath may list thousands of elements, and copying the lists out and back
        // cost more than renewing them.
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        for (SelectionEntry& entry : m_elementEntries)
            entry = SelectionEntry{mapToNewUuid(map, entry.id), {}, false};
        for (SelectionEntry& entry : m_layerEntries)
            entry = SelectionEntry{mapToNewUuid(map, entry.id), {}, false};
    }
    invalidate();
    remapLinkedIds(map);
    emit toolpathDocumentChanged(this);
}

QVector<IToolpath::Ptr> IToolpath::cloneWithNewId() const
{
    return clone(newUuidString());
}

bool IToolpath::gatherFromElements(std::vector<CPolyline2d>& out, bool force)
{
    if (!m_document)
        return false;
    bool refreshed = false;
    for (SelectionEntry& entry : m_elementEntries) {
        if (entry.cached && !force)
            continue;
        entry.polylines.clear();
        // An element without geometry adds nothing to the input. If its entry was stale it stays
        // so, and the next gather asks the document again.
        if (ToolpathDocument::GeometryPtr geometry = m_document->findElementGeometry(entry.id)) {
            appendPaths(geometry, entry.polylines);
            entry.cached = true;
        }
        refreshed = true;
    }
    // With every entry cached, out is left untouched, so the caller must still hold the input of
    // an earlier gather in it.
    if (!refreshed)
        return false;
    // The joined list does not record which polyline came from which entry, so one stale entry
    // means joining all again: with entries of 2, 3 and 1 polylines and only the second reread,
    // all 6 are copied.
    out.clear();
    for (const SelectionEntry& entry : m_elementEntries)
        out.insert(out.end(), entry.polylines.begin(), entry.polylines.end());
    return true;
}

bool IToolpath::gatherFromLayers(std::vector<CPolyline2d>& out, bool force)
{
    if (!m_document)
        return false;
    bool refreshed = false;
    for (SelectionEntry& entry : m_layerEntries) {
        if (entry.cached && !force)
            continue;
        entry.polylines.clear();
        for (const ToolpathDocument::GeometryPtr& geometry : m_document->elementGeometriesOnLayer(entry.id)) {
            if (!geometry)
                continue;
            appendPaths(geometry, entry.polylines);
            // Set once the layer yields a geometry; a stale layer without any stays stale and is
            // read again at the next gather.
            entry.cached = true;
        }
        refreshed = true;
    }
    // Unlike the element case, out is refilled even when nothing was reread; the result only tells
    // whether some entry was.
    out.clear();
    for (const SelectionEntry& entry : m_layerEntries)
        out.insert(out.end(), entry.polylines.begin(), entry.polylines.end());
    return refreshed;
}

bool IToolpath::gatherInput(std::vector<CPolyline2d>& out, bool force)
{
    // The entries are only ever changed on the GUI thread, where this runs too.
    if (!m_elementEntries.isEmpty())
        return gatherFromElements(out, force);
    if (!m_layerEntries.isEmpty())
        return gatherFromLayers(out, force);
    // An empty selection counts as new input, so that the caller drops what it gathered before.
    out.clear();
    return true;
}

std::shared_ptr<ExpressionContext> evaluationContext(const ExpressionContextConstPtr& context)
{
    // Casts the const away without copying: the result shares ownership of the same context
    // object.
    return std::const_pointer_cast<ExpressionContext>(context);
}

bool evaluateDepth(Parameter depth, const ExpressionContextConstPtr& context, double& out)
{
    // depth is passed by value, so the evaluation works on this function's own copy. On failure
    // out keeps its earlier value.
    if (!depth.evaluate(evaluationContext(context)))
        return false;
    out = depth.value();
    return true;
}

void completeWithoutMoves(vx::progress& progress)
{
    vx::ResetKeepingKill(progress, 1);
    progress.SetComplete();
}

void selectionPolylines(ToolpathDocument* document, const ToolpathSelection& selection,
                        std::vector<CPolyline2d>& out)
{
    // Reads the document directly, past the entries' caches. The list is emptied even without a
    // document, so old polylines cannot pass for a result. As in gatherInput, layers are looked at
    // only when no elements are selected.
    out.clear();
    if (!document)
        return;
    auto append = [&](const ToolpathDocument::GeometryPtr& geometry) {
        if (geometry)
            appendPaths(geometry, out);
    };
    if (!selection.elementIds.isEmpty()) {
        for (const QString& id : selection.elementIds)
            append(document->findElementGeometry(id));
        return;
    }
    for (const QString& layer : selection.layerNames)
        for (const ToolpathDocument::GeometryPtr& geometry : document->elementGeometriesOnLayer(layer))
            append(geometry);
}

double IToolpath::computeMachiningTime()
{
    // The sink retracts to the same height the G-code writer gives its post.
    const double retract = documentRetractHeight();
    CCalcTimeOutput sink;
    sink.SetRetractHeight(retract);
    // A progress object of its own keeps this dry run from moving or completing the one that
    // belongs to a calculation.
    auto node = std::make_shared<vx::progress>();
    output(Point(0, 0, 0), &sink, node, true, retract);
    return sink.estimate();
}

QJsonObject IToolpath::toJson()
{
    QJsonObject object;
    object.insert("enabled", isEnabled());
    object.insert("name", name());
    object.insert("uuid", m_uuid);
    object.insert("type", QString::fromStdString(typeKey()));
    object.insert("version", m_version);
    // Taken as a copy under the mutex, so that the arrays below are built without holding it.
    const ToolpathSelection s = selection();
    object.insert("toolpath_layers", QJsonArray::fromStringList(s.layerNames));
    QJsonArray elements;
    for (const QString& id : s.elementIds)
        elements.append(QJsonObject{{"uuid", id}});
    object.insert("elements", elements);
    // Comes last, when the shared keys are already in the object; a kind that writes one of those
    // names replaces its value.
    writeParameters(object);
    return object;
}

bool IToolpath::fromJson(const QJsonObject& object)
{
    // A missing key counts as disabled, so reading such an object into an enabled toolpath also
    // cancels its calculation.
    const bool enabled = object.value("enabled").toBool(false);
    if (enabled != m_enabled.load())
        applyEnabled(enabled);
    setName(object.value("name").toString());
    {
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        m_elementEntries.clear();
        m_layerEntries.clear();
    }
    // One key for every entry: a large selection read its key text afresh for each identifier.
    const QString uuidKey = QStringLiteral("uuid");
    const QJsonArray entries = object.value(QLatin1String("elements")).toArray();
    QStringList ids;
    ids.reserve(entries.size());
    for (const QJsonValue& item : entries)
        ids.append(item.toObject().value(uuidKey).toString());
    // Clears the layer list as well, so the layers have to be filled in after this call. It also
    // signals at once, before the layers and parameters have been read.
    setElementIds(ids);
    QStringList layers;
    for (const QJsonValue& item : object.value("toolpath_layers").toArray())
        layers.append(item.toString());
    if (!layers.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_toolpathMutex);
        m_layerEntries.clear();
        for (const QString& layer : layers)
            m_layerEntries.append(SelectionEntry{layer, {}, false});
    }
    // Data without a version is read as version 1. The number only goes to readParameters;
    // m_version keeps its value.
    const int version = object.value("version").toInt(1);
    const bool ok = readParameters(object, version);
    // Needed although setElementIds has invalidated already: a calculation started by a listener
    // in between would have used the earlier layers and parameters. This also happens when
    // readParameters fails, as name, enabled state and selection are not rolled back.
    invalidate();
    emit toolpathChanged(this);
    emit toolpathValidChanged(this);
    return ok;
}
