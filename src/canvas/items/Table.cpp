#include "canvas/items/Table.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {
// Beyond this many lines per direction the grid is a grey wash that takes minutes to draw.
constexpr double kMaxGridLines = 1e6;

QPen tablePen(Qt::GlobalColor color, double width)
{
    QPen pen(QBrush(color, Qt::SolidPattern), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}
} // namespace

Table::Table()
{
    setZValue(kZValue);
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
}

void Table::setWidth(double width)
{
    prepareGeometryChange();
    m_width = width;
}

void Table::setHeight(double height)
{
    prepareGeometryChange();
    m_height = height;
}

void Table::setGridSpacing(double spacing)
{
    m_gridSpacing = spacing;
    update();
}

void Table::setGridVisible(bool visible)
{
    m_gridVisible = visible;
    update();
}

QRectF Table::tableRect() const
{
    return QRectF(pos().x(), pos().y(), m_width, m_height).normalized();
}

QRectF Table::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height).normalized();
}

void Table::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r = boundingRect();
    // The outline goes first and the fill covers its inner half: the border sits outside the stock.
    painter->setPen(tablePen(Qt::darkGray, 3));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r);
    painter->fillRect(r, Qt::white);

    // A spacing that is not positive (or not a number) would never reach the far edge.
    if (!m_gridVisible || !(m_gridSpacing > 0) || !std::isfinite(m_gridSpacing))
        return;
    if (std::abs(m_width) / m_gridSpacing > kMaxGridLines ||
        std::abs(m_height) / m_gridSpacing > kMaxGridLines)
        return;
    painter->setPen(tablePen(Qt::lightGray, 1));
    // Each position is k times the spacing, so rounding does not creep along a wide table.
    for (long long k = 1;; ++k) {
        const double x = static_cast<double>(k) * m_gridSpacing;
        if (!(x < m_width))
            break;
        painter->drawLine(QPointF(x, 0), QPointF(x, m_height));
    }
    for (long long k = 1;; ++k) {
        const double y = static_cast<double>(k) * m_gridSpacing;
        if (!(y < m_height))
            break;
        painter->drawLine(QPointF(0, y), QPointF(m_width, y));
    }
}
