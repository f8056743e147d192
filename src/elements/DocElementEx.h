#pragma once
// One shape of the design: an identifier that never changes, an immutable geometry that edits
// replace whole, a copy of the record of its layer and the groups it belongs to (innermost first,
// outermost last; the outermost decides what is selected together). Every change is signalled;
// the document that holds the element watches it directly.

#include "elements/ElementWatcher.h"
#include "elements/Layer.h"

#include "base/uuidmap.h"
#include "cad2d/GeometryReaders.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class DocElementEx : public QObject
{
    Q_OBJECT

public:
    // No parent: shared pointers own elements. Starts on a fresh layer identifier, ungrouped.
    DocElementEx(const QString& id, ElementGeometryPtr geometry);
    // Starts on the given layer record and groups: nothing is signalled, nobody listens yet.
    DocElementEx(const QString& id, ElementGeometryPtr geometry, const Layer& layer,
                 const QStringList& groups);

    static QString newId();
    static std::shared_ptr<DocElementEx> create(const QString& id, ElementGeometryPtr geometry);
    static std::shared_ptr<DocElementEx> create(const QString& id, ElementGeometryPtr geometry,
                                                const Layer& layer, const QStringList& groups);

    // The copies share the geometry object and start with copies of the group list and layer
    // record.
    std::shared_ptr<DocElementEx> cloneWithId(const QString& id) const;
    std::shared_ptr<DocElementEx> cloneWithNewId() const;
    // Element, layer and group identifiers renewed through one map shared by everything copied
    // together, so that copies keep sharing what the originals shared, and nothing with them.
    std::shared_ptr<DocElementEx> cloneWithGroupMap(IdMap& map) const;

    const QString& id() const { return m_id; }

    ElementGeometryPtr geometry() const { return m_geometry; }
    // Without a copy, for the thread that changes the element; good until the next change.
    const ElementGeometryPtr& geometryRef() const { return m_geometry; }
    // Compares pointers: another object with the same shape still counts as a change.
    void setGeometry(ElementGeometryPtr geometry);
    // setGeometry that hands back the geometry it replaced (the same one when nothing changed), so
    // that a caller keeping it takes the element's reference instead of a copy.
    ElementGeometryPtr swapGeometry(ElementGeometryPtr geometry);

    const Layer& layer() const { return m_layer; }
    Layer layerRecord() const { return m_layer; }
    // Signals every time, also when nothing differs.
    void setLayer(const Layer& layer);
    bool isLocked() const { return m_layer.locked; }
    bool isVisible() const { return m_layer.visible; }

    QStringList groups() const { return m_groups; }
    const QStringList& groupsRef() const { return m_groups; }
    // Signals every time.
    void setGroups(const QStringList& groups);
    bool isGrouped() const { return !m_groups.isEmpty(); }
    QString outerGroupId() const;
    // Appends a new outermost group unless it already is the outermost one.
    void addToGroup(const QString& groupId);
    void removeFromGroup();
    // Only the outermost groups count; an ungrouped element shares with nobody.
    static bool sharesGroupWith(const std::shared_ptr<DocElementEx>& a,
                                const std::shared_ptr<DocElementEx>& b);

    // The geometry's own keys plus "geometryType", "id", "group_id" and "layer".
    QJsonObject toJson() const;
    // The element's own keys of an object whose geometry the caller has read; null without an "id".
    static std::shared_ptr<DocElementEx> fromJson(const QJsonObject& json, ElementGeometryPtr geometry);

    // One watcher at a time, told of each change before the signals, and like them not while
    // signals are blocked. Copies start unwatched. A watcher that goes stops watching first;
    // stopWatching leaves a newer watcher in place.
    void setWatcher(ElementWatcher* watcher) { m_watcher.store(watcher, std::memory_order_release); }
    void stopWatching(ElementWatcher* watcher);
    ElementWatcher* watcher() const { return m_watcher.load(std::memory_order_acquire); }

signals:
    // The element's own geometry and identifier, not copies: a nudge of thousands signals each
    // element, mostly to nobody, and each copy is a locked count change on a cold block.
    void geometryChanged(const ElementGeometryPtr& geometry, const QString& uuid);
    void groupsChanged(DocElementEx* element);
    void layerChanged(DocElementEx* element, Layer newLayer, Layer oldLayer);

private:
    void notifyGroupsChanged();
    void notifyGeometryChanged();
    ElementWatcher* activeWatcher() const;

    const QString m_id;
    ElementGeometryPtr m_geometry;
    // Beside the geometry, which a change reads too. Changes may come from any thread; the
    // watcher is set and cleared on the document's.
    std::atomic<ElementWatcher*> m_watcher{nullptr};
    Layer m_layer;
    QStringList m_groups;
};

using DocElementExPtr = std::shared_ptr<DocElementEx>;
Q_DECLARE_METATYPE(DocElementExPtr)

// A whole element through the geometry reader table; null when the kind is unknown or "id" is
// missing. Callers skip such entries.
DocElementExPtr elementFromJson(const QJsonObject& json);

// The element's signals reach the document from whichever thread changed it; queued calls need
// their argument types known by name. Done once at start-up; calling again is harmless.
void registerElementMetaTypes();
