/*
 * Draws the contours of a toolpath as polylines and keeps one child TabNode per tab location. The
 * change handlers store the new state and have the item redrawn. Pixel size and tab visibility are
 * remembered as well as passed on, so tabs built later match the current view.
 */
#include "canvas/ToolpathSceneItem.h"

#include "canvas/TabNode.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

ToolpathSceneItem::ToolpathSceneItem(const QString& toolpathId) : m_toolpathId(toolpathId)
{
    setZValue(kZValue);
}

ToolpathSceneItem::~ToolpathSceneItem()
{
    deleteTabs();
}

void ToolpathSceneItem::deleteTabs()
{
    for (TabNode* tab : m_tabs)
        delete tab;
    m_tabs.clear();
}

void ToolpathSceneItem::onRenderContoursChanged(QVector<QPolygonF> r)
{
    // Must come before the contours are replaced: boundingRect is computed from them, and the
    // scene has to learn of the change while the old bounds still hold.
    prepareGeometryChange();
    m_contours = std::move(r);
}

void ToolpathSceneItem::onTabLocationsChanged(QVector<QPointF> locations)
{
    deleteTabs();
    m_tabs.reserve(static_cast<std::size_t>(locations.size()));
    for (const QPointF& at : locations) {
        auto* tab = new TabNode(at.x(), at.y(), m_pixelSize);
        tab->setParentItem(this);
        tab->setVisible(m_tabsVisible);
        m_tabs.push_back(tab);
    }
}

void ToolpathSceneItem::onEnabledChanged(bool enabled)
{
    m_enabled = enabled;
    update();
}

void ToolpathSceneItem::onHoverChanged(bool hover)
{
    m_hover = hover;
    update();
}

void ToolpathSceneItem::setTabsVisible(bool visible)
{
    m_tabsVisible = visible;
    for (TabNode* tab : m_tabs)
        tab->setVisible(visible);
}

void ToolpathSceneItem::pixelSizeChanged(double pixelSize)
{
    m_pixelSize = pixelSize;
    for (TabNode* tab : m_tabs)
        tab->setPixelSize(pixelSize);
}

QRectF ToolpathSceneItem::boundingRect() const
{
    QRectF bounds;
    for (int i = 0; i < m_contours.size(); ++i)
        bounds = i == 0 ? m_contours[i].boundingRect() : bounds.united(m_contours[i].boundingRect());
    // A single contour from (10, 5) to (60, 5) has no height, so it falls through to the last
    // return, which gives the rectangle from (0, 0) to (60, 5).
    if (bounds.width() > 0 && bounds.height() > 0)
        return bounds;
    if (m_contours.isEmpty())
        return QRectF(0, 0, 1, 1);
    // Contours on one horizontal or vertical line: a rectangle from the origin that reaches as far
    // as they do, so that those on the stock side of the origin are still drawn and repainted.
    return QRectF(0, 0, std::max(1.0, bounds.right()), std::max(1.0, bounds.bottom()));
}

void ToolpathSceneItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Disabling hides only the contours; the tabs are child items that paint themselves and follow
    // setTabsVisible.
    if (!m_enabled)
        return;
    QPen pen(m_hover ? Qt::red : Qt::blue, m_hover ? 2 : 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    for (const QPolygonF& contour : m_contours)
        painter->drawPolyline(contour);
}
