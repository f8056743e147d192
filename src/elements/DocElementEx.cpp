#include "elements/DocElementEx.h"

#include "base/uuidmap.h"

#include <QJsonArray>
#include <QJsonValue>

#include <utility>

DocElementEx::DocElementEx(const QString& id, ElementGeometryPtr geometry)
    : m_id(id), m_geometry(std::move(geometry))
{}

QString DocElementEx::newId()
{
    return newUuidString();
}

std::shared_ptr<DocElementEx> DocElementEx::create(const QString& id, ElementGeometryPtr geometry)
{
    return std::make_shared<DocElementEx>(id, std::move(geometry));
}

std::shared_ptr<DocElementEx> DocElementEx::cloneWithId(const QString& id) const
{
    auto copy = create(id, m_geometry);
    copy->setGroups(m_groups);
    copy->setLayer(m_layer);
    return copy;
}

std::shared_ptr<DocElementEx> DocElementEx::cloneWithNewId() const
{
    return cloneWithId(newId());
}

std::shared_ptr<DocElementEx> DocElementEx::cloneWithGroupMap(QMap<QString, QString>& map) const
{
    auto copy = cloneWithId(mapToNewUuid(map, m_id));
    // Nobody listens to the copy yet, so the renewed layer identifier goes in without a signal.
    copy->m_layer.uuid = mapToNewUuid(map, m_layer.uuid);
    copy->setGroups(mapToNewUuidList(map, m_groups));
    return copy;
}

void DocElementEx::setGeometry(ElementGeometryPtr geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = std::move(geometry);
    emit geometryChanged(m_geometry, m_id);
}

void DocElementEx::setLayer(const Layer& layer)
{
    const Layer old = m_layer;
    m_layer = layer;
    emit layerChanged(this, m_layer, old);
}

void DocElementEx::setGroups(const QStringList& groups)
{
    m_groups = groups;
    emit groupsChanged(this);
}

QString DocElementEx::outerGroupId() const
{
    return m_groups.isEmpty() ? QString() : m_groups.last();
}

void DocElementEx::addToGroup(const QString& groupId)
{
    if (groupId == outerGroupId())
        return;
    m_groups.append(groupId);
    emit groupsChanged(this);
}

void DocElementEx::removeFromGroup()
{
    if (m_groups.isEmpty())
        return;
    m_groups.removeLast();
    emit groupsChanged(this);
}

bool DocElementEx::sharesGroupWith(const std::shared_ptr<DocElementEx>& a,
                                   const std::shared_ptr<DocElementEx>& b)
{
    if (!a || !b || !a->isGrouped() || !b->isGrouped())
        return false;
    return a->outerGroupId() == b->outerGroupId();
}

QJsonObject DocElementEx::toJson() const
{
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
    auto element = create(id, std::move(geometry));

    // A missing layer reads as the default layer's empty identifier.
    Layer layer;
    layerFromJson(json.value(QStringLiteral("layer")).toObject(), layer);
    element->setLayer(layer);

    QStringList groups;
    for (const QJsonValue& entry : json.value(QStringLiteral("group_id")).toArray()) {
        const QString g = entry.toString();
        if (!g.isEmpty())
            groups.append(g);
    }
    element->setGroups(groups);
    return element;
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
