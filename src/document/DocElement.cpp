/*
 * Gives canvas items their identifier, layer state, nested groups, shared selection colour and hit
 * width. Groups form a stack with the innermost first, and the last entry alone decides what
 * belongs together. Item changes that reach the base itemChange start the document's toolpath
 * manager.
 */
#include "document/DocElement.h"

#include "document/CADDoc.h"

namespace {
QColor& selectionColorRef()
{
    static QColor color(255, 102, 0);
    return color;
}
} // namespace

DocElement::DocElement(CADDoc* document)
    : QGraphicsObject(nullptr), m_document(document), m_uuid(QUuid::createUuid().toString())
{
    setZValue(285);
}

DocElement::~DocElement() = default;

bool DocElement::isLocked() const
{
    return m_layer.locked;
}

Layer DocElement::layer() const
{
    return m_layer;
}

void DocElement::setLayer(const Layer& layer)
{
    m_layer = layer;
    // Unlocked elements sit above locked ones, so they get the mouse first where both overlap.
    setZValue(layer.locked ? 280 : 285);
    setVisible(layer.visible);
    update();
}

bool DocElement::isSnapping() const
{
    return m_snapping;
}

// Only a repeat of the outermost group is ignored: [a, b] stays as it is for b but becomes [a, b,
// a] for a.
void DocElement::addToGroup(const QString& groupId)
{
    if (groupId != outerGroupId())
        m_groups.append(groupId);
}

QString DocElement::outerGroupId() const
{
    return m_groups.isEmpty() ? QString() : m_groups.last();
}

void DocElement::removeFromGroup()
{
    if (!m_groups.isEmpty())
        m_groups.removeLast();
}

bool DocElement::isGrouped() const
{
    return !m_groups.isEmpty();
}

bool DocElement::sharesGroupWith(DocElement* other) const
{
    return other && isGrouped() && other->isGrouped() && outerGroupId() == other->outerGroupId();
}

void DocElement::writeGroups(QJsonObject& json) const
{
    json["group_id"] = QJsonArray::fromStringList(m_groups);
}

// Adds to the groups already held, skipping empty and non-string entries; a missing key adds none.
bool DocElement::readGroups(const QJsonObject& json)
{
    for (const QJsonValue& v : json["group_id"].toArray()) {
        if (v.isString() && !v.toString().isEmpty())
            m_groups.append(v.toString());
    }
    return true;
}

QColor DocElement::selectionColor()
{
    return selectionColorRef();
}

void DocElement::setSelectionColor(const QColor& color)
{
    selectionColorRef() = color;
}

void DocElement::pixelSizeChanged(double pixelSize)
{
    prepareGeometryChange();
    m_pixelSize = pixelSize;
    // A pixel size of 0.2 gives a hit width of 5, so the grab band keeps its width on screen at
    // any zoom.
    m_hitWidth = 25.0 * pixelSize;
    hitWidthChanged(m_hitWidth);
    update();
}

QVariant DocElement::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // setZValue in the constructor already comes through here, so m_document must be set before
    // it.
    if (m_document)
        m_document->toolpathManager().start();
    return QGraphicsObject::itemChange(change, value);
}
