#include "canvas/items/ToolpathSceneItem.h"

#include "canvas/items/TabNode.h"

#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

ToolpathSceneItem::ToolpathSceneItem(const QString& toolpathId) : m_toolpathId(toolpathId)
{
    setZValue(kZValue);
    // The exposed rectangle in each paint, so that contours outside it are skipped.
    setFlag(ItemUsesExtendedStyleOption);
    m_bounds = QRectF(0, 0, 1, 1);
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
    prepareGeometryChange();
    m_contours = std::move(r);
    m_drawn.clear();
    m_drawnValid = false;
    m_contourBounds.clear();
    m_contourBounds.reserve(m_contours.size());
    QRectF bounds;
    for (int i = 0; i < m_contours.size(); ++i) {
        m_contourBounds.append(m_contours[i].boundingRect());
        bounds = i == 0 ? m_contourBounds[i] : bounds.united(m_contourBounds[i]);
    }
    if (bounds.width() > 0 && bounds.height() > 0)
        m_bounds = bounds;
    else if (m_contours.isEmpty())
        m_bounds = QRectF(0, 0, 1, 1);
    else
        // Contours on one horizontal or vertical line: a rectangle from the origin that reaches as
        // far as they do, so that those on the stock side of the origin are still drawn and repainted.
        m_bounds = QRectF(0, 0, std::max(1.0, bounds.right()), std::max(1.0, bounds.bottom()));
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
    return m_bounds;
}

const QVector<QPolygonF>& ToolpathSceneItem::drawnContours(double pixelSize)
{
    const int level = pixelSize > 0 && std::isfinite(pixelSize) ? std::ilogb(pixelSize) : 0;
    if (m_drawnValid && level == m_drawnLevel)
        return m_drawn;
    // The pixel size is at least 2^level, so points this near stay within the tolerance on screen:
    // the outline drawn is the contour's own within a quarter pixel, with far fewer points far out.
    const double tolerance = kDrawTolerancePixels * std::ldexp(1.0, level);
    const double tolerance2 = tolerance * tolerance;
    m_drawn.clear();
    m_drawn.reserve(m_contours.size());
    for (const QPolygonF& contour : std::as_const(m_contours)) {
        QPolygonF thinned;
        if (contour.size() > 2) {
            thinned.reserve(contour.size());
            thinned.append(contour.first());
            for (int i = 1; i + 1 < contour.size(); ++i) {
                const QPointF d = contour[i] - thinned.last();
                if (d.x() * d.x() + d.y() * d.y() > tolerance2)
                    thinned.append(contour[i]);
            }
            thinned.append(contour.last());
            thinned.squeeze();
        } else {
            thinned = contour;
        }
        m_drawn.append(std::move(thinned));
    }
    m_drawnLevel = level;
    m_drawnValid = true;
    return m_drawn;
}

void ToolpathSceneItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (!m_enabled)
        return;
    QPen pen(m_hover ? Qt::red : Qt::blue, m_hover ? 2 : 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Scene units per device pixel of this paint; the view's own may lag behind during a zoom.
    const double scale = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    const double pixelSize = scale > 0 ? 1.0 / scale : m_pixelSize;
    const QVector<QPolygonF>& drawn = drawnContours(pixelSize);
    // Only what the paint exposes: zoomed in, most of a finishing toolpath lies outside the view.
    const double reach = 2 * pixelSize;
    const QRectF exposed = option ? option->exposedRect.adjusted(-reach, -reach, reach, reach) : QRectF();
    for (int i = 0; i < drawn.size(); ++i) {
        if (!exposed.isEmpty() &&
            !exposed.intersects(m_contourBounds[i].adjusted(-reach, -reach, reach, reach)))
            continue;
        painter->drawPolyline(drawn[i]);
    }
}
