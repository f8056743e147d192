/*
 * Implements an element as a fixed identifier plus replaceable geometry, layer record and group
 * list. Setters store the new value first and then notify, the watcher by a direct call and
 * everybody else by a signal, so a listener that reads the element back sees the new state. Copies
 * and elements read from JSON go through create with their layer and groups already in place,
 * which is why making them notifies nobody.
 */
#include "elements/DocElementEx.h"

#include "base/uuidmap.h"

#include <QJsonArray>
#include <QJsonValue>

#include <utility>

DocElementEx::DocElementEx(const QString& id, ElementGeometryPtr geometry)
    : m_id(id), m_geometry(std::move(geometry))
{}

DocElementEx::DocElementEx(const QString& id, ElementGeometryPtr geometry, const Layer& layer,
                           const QStringList& groups)
    : m_id(id), m_geometry(std::move(geometry)), m_layer(layer), m_groups(groups)
{}

QString DocElementEx::newId()
{
    return newUuidString();
}

std::shared_ptr<DocElementEx> DocElementEx::create(const QString& id, ElementGeometryPtr geometry)
{
    return std::make_shared<DocElementEx>(id, std::move(geometry));
}

std::shared_ptr<DocElementEx> DocElementEx::create(const QString& id, ElementGeometryPtr geometry,
                                                   const Layer& layer, const QStringList& groups)
{
    return std::make_shared<DocElementEx>(id, std::move(geometry), layer, groups);
}

std::shared_ptr<DocElementEx> DocElementEx::cloneWithId(const QString& id) const
{
    return create(id, m_geometry, m_layer, m_groups);
}

std::shared_ptr<DocElementEx> DocElementEx::cloneWithNewId() const
{
    return cloneWithId(newId());
}

std::shared_ptr<DocElementEx> DocElementEx::cloneWithGroupMap(IdMap& map) const
{
    // Element first, then layer and groups: the order in which the map meets the identifiers.
    const QString id = mapToNewUuid(map, m_id);
    // Only the identifier of the layer record is renewed; its name, colour and flags are kept. Two
    // elements copied from one layer through the same map land on one new layer.
    Layer layer = m_layer;
    layer.uuid = mapToNewUuid(map, m_layer.uuid);
    return create(id, m_geometry, layer, mapToNewUuidList(map, m_groups));
}

void DocElementEx::setGeometry(ElementGeometryPtr geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = std::move(geometry);
    notifyGeometryChanged();
}

ElementGeometryPtr DocElementEx::swapGeometry(ElementGeometryPtr geometry)
{
    // The same pointer comes straight back with no notification, so undoing by swapping again is
    // harmless.
    if (geometry == m_geometry)
        return geometry;
    ElementGeometryPtr old = std::exchange(m_geometry, std::move(geometry));
    notifyGeometryChanged();
    return old;
}

void DocElementEx::notifyGeometryChanged()
{
    // Both calls pass the member itself, by reference: a directly connected slot that replaces the
    // geometry also changes what the slots after it receive.
    if (ElementWatcher* w = activeWatcher())
        w->elementGeometryChanged(this, m_geometry);
    emit geometryChanged(m_geometry, m_id);
}

void DocElementEx::setLayer(const Layer& layer)
{
    // Copied before the assignment, because watcher and signal both report the record that was
    // replaced.
    const Layer old = m_layer;
    m_layer = layer;
    if (ElementWatcher* w = activeWatcher())
        w->elementLayerChanged(this, m_layer, old);
    emit layerChanged(this, m_layer, old);
}

void DocElementEx::setGroups(const QStringList& groups)
{
    m_groups = groups;
    notifyGroupsChanged();
}

void DocElementEx::notifyGroupsChanged()
{
    if (ElementWatcher* w = activeWatcher())
        w->elementGroupsChanged(this);
    emit groupsChanged(this);
}

void DocElementEx::stopWatching(ElementWatcher* watcher)
{
    // Clears the pointer only if it still equals the given watcher. On failure the exchange writes
    // the current watcher into the local parameter, which is then dropped.
    m_watcher.compare_exchange_strong(watcher, nullptr, std::memory_order_acq_rel);
}

ElementWatcher* DocElementEx::activeWatcher() const
{
    // Blocking the element's signals therefore silences the watcher too, and changes made
    // meanwhile are not reported later.
    return signalsBlocked() ? nullptr : watcher();
}

QString DocElementEx::outerGroupId() const
{
    return m_groups.isEmpty() ? QString() : m_groups.last();
}

void DocElementEx::addToGroup(const QString& groupId)
{
    // With groups [a, b], adding b returns without a signal, while adding a gives [a, b, a].
    if (groupId == outerGroupId())
        return;
    m_groups.append(groupId);
    notifyGroupsChanged();
}

void DocElementEx::removeFromGroup()
{
    if (m_groups.isEmpty())
        return;
    m_groups.removeLast();
    notifyGroupsChanged();
}

bool DocElementEx::sharesGroupWith(const std::shared_ptr<DocElementEx>& a,
                                   const std::shared_ptr<DocElementEx>& b)
{
    if (!a || !b || !a->isGrouped() || !b->isGrouped())
        return false;
    // Elements in [a, c] and [b, c] share a group; those in [c, a] and [c, b] do not, although
    // both contain c.
    return a->outerGroupId() == b->outerGroupId();
}

QJsonObject DocElementEx::toJson() const
{
    // The geometry's keys go in first, so the element's own keys win if a name occurs twice.
    // Without a geometry the type is written as an empty string.
    QJsonObject o = m_geometry ? m_geometry->toJson() : QJsonObject();
    o.insert(QStringLiteral("geometryType"), QString::fromUtf8(m_geometry ? m_geometry->typeName() : ""));
    o.insert(QStringLiteral("id"), m_id);
    o.insert(QStringLiteral("group_id"), QJsonArray::fromStringList(m_groups));
    o.insert(QStringLiteral("layer"), layerToJson(m_layer));
    return o;
}

std::shared_ptr<DocElementEx> DocElementEx::fromJson(const QJsonObject& json, ElementGeometryPtr geometry)
{
    const QJsonValue idValue = json.value(QStringLiteral("id"));
    const QString id = idValue.isString() ? idValue.toString() : QString();
    if (id.isEmpty())
        return nullptr;
    // A missing layer reads as the default layer's empty identifier (the reader sets every field).
    Layer layer{QString()};
    // A layer value that is not an object becomes an empty one, giving a visible, unlocked layer
    // with colour 0, 0, 0.
    layerFromJson(json.value(QStringLiteral("layer")).toObject(), layer);

    QStringList groups;
    // Entries that are not strings read as empty and are dropped; the rest keep their order, so
    // the last one is still the outermost group.
    for (const QJsonValue& entry : json.value(QStringLiteral("group_id")).toArray()) {
        const QString g = entry.toString();
        if (!g.isEmpty())
            groups.append(g);
    }
    return create(id, std::move(geometry), layer, groups);
}

DocElementExPtr elementFromJson(const QJsonObject& json)
{
    ElementGeometryPtr geometry = geometryFromJson(json);
    if (!geometry)
        return nullptr;
    return DocElementEx::fromJson(json, std::move(geometry));
}

void registerElementMetaTypes()
{
    qRegisterMetaType<Layer>("Layer");
    qRegisterMetaType<DocElementEx*>("DocElementEx*");
    qRegisterMetaType<ElementGeometryPtr>("ElementGeometryPtr");
    qRegisterMetaType<DocElementExPtr>("DocElementExPtr");
}

namespace {
// Registered before main, so that no thread can emit before the types are known.
const bool s_metaTypesRegistered = (registerElementMetaTypes(), true);
} // namespace
