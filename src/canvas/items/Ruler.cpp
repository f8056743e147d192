/*
 * Lays a strip of constant screen thickness along the top or left edge of the visible area and
 * draws ticks, numbers and the corner square on it. setGeometry fixes the strip in scene units,
 * and updateLayout then works out the scale that labels and paint read. The cursor bar is a child
 * item moved by setCursorPos, so following the mouse needs no new layout. With y up, a rectangle's
 * bottom() is its upper edge on screen.
 */
#include "canvas/items/Ruler.h"

#include "canvas/items/RulerBar.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

Ruler::Ruler(bool horizontal, double thickness)
    : m_thickness(thickness), m_horizontal(horizontal), m_bar(new RulerBar)
{
    m_bar->setParentItem(this);
    m_bar->setZValue(RulerBar::kZValue);
    setZValue(kZValue);
}

void Ruler::setGeometry(double px, const QRectF& visible)
{
    prepareGeometryChange();
    m_pixelSize = px;
    m_viewRect = visible;
    // Pixels to scene units: a thickness of 20 at a pixel size of 0.5 gives 10, so a top ruler
    // over a visible area of 200 by 100 at the origin occupies y from 90 to 100.
    const double t = m_thickness * px;
    const double x = visible.x(), y = visible.y(), w = visible.width(), h = visible.height();
    if (m_horizontal) {
        m_rulerRect = QRectF(x, y + h - t, w, t);
        // The bar is one screen pixel wide and ends at its own x, which setCursorPos supplies;
        // only the position across the strip is set here.
        m_bar->setRect(QRectF(-px, 0, px, t));
        m_bar->setY(y + h - t);
    } else {
        m_rulerRect = QRectF(x, y, t, h);
        m_bar->setRect(QRectF(0, -px, t, px));
        m_bar->setX(x);
    }
    // The cursor test and the layout rely on left below right and top below bottom.
    m_rulerRect = m_rulerRect.normalized();
    // Comes last because the layout reads the strip and the pixel size stored above.
    updateLayout();
}

void Ruler::setCursorPos(double x, double y)
{
    m_cursorPos = QPointF(x, y);
    const double t = m_thickness * m_pixelSize;
    const QRectF& r = m_rulerRect;
    if (m_horizontal) {
        // Over the corner square the other ruler's strip is meant, not this one.
        if (x < r.left() + t || x > r.right()) {
            m_bar->hide();
        } else {
            m_bar->setX(x);
            m_bar->show();
        }
    } else {
        // The corner square takes the last t below bottom(), the largest y.
        if (y < r.top() || y > r.bottom() - t) {
            m_bar->hide();
        } else {
            m_bar->setY(y);
            m_bar->show();
        }
    }
}

void Ruler::setSpacing(bool metric, double spacing)
{
    m_metric = metric;
    m_spacing = spacing;
    updateLayout();
    update();
}

namespace {

QFont rulerLabelFont()
{
    QFont font;
    // The 12 here must match the divisors in updateLayout and paint and the height of the text
    // box.
    font.setPixelSize(12);
    return font;
}

// The label height as a share of the strip's thickness.
constexpr double kRulerLabelShare = 0.45;
constexpr double kRulerMajorTickShare = 0.3;
constexpr double kRulerMinorTickShare = 0.2;

} // namespace

void Ruler::updateLayout()
{
    const double t = m_thickness * m_pixelSize;
    const QRectF& r = m_rulerRect;
    // Numbers keep clear of the corner square where the two rulers meet: the top ruler's left end,
    // the left ruler's top end (the largest y).
    const double start = m_horizontal ? r.left() : r.top();
    const double end = m_horizontal ? r.right() : r.bottom();
    const QFontMetricsF metrics(rulerLabelFont());
    // Widths are measured in the 12 pixel font and scaled to the drawn size: with a thickness of
    // 20 the factor is 0.75, so an advance of 40 counts as 30 screen pixels.
    const double scale = kRulerLabelShare * m_thickness / 12.0;
    m_layout = RulerScale::layout(
        start, end, m_horizontal ? start + t : start, m_horizontal ? end : end - t, m_pixelSize, m_metric,
        [&](const QString& text) { return metrics.horizontalAdvance(text) * scale; });
}

QVector<Ruler::Label> Ruler::labels() const
{
    QVector<Label> out;
    const double t = m_thickness * m_pixelSize;
    const double labelHeight = kRulerLabelShare * t;
    // The middle of the free band between a major tick's end and the outer edge.
    const double length = kRulerMajorTickShare * t;
    const QRectF& r = m_rulerRect;
    for (const RulerScale::Label& label : m_layout.labels) {
        // The layout gives each label's extent along the ruler; the rectangle adds the position
        // across it. With t = 20 major ticks take 6, so a top label is centred 13 above the inner
        // edge and a left label 7 from the outer edge, both 9 thick.
        const double width = label.end - label.start;
        QRectF rect;
        if (m_horizontal)
            rect = QRectF(label.start, r.top() + (length + t) / 2 - labelHeight / 2, width, labelHeight);
        else
            rect = QRectF(r.left() + (t - length) / 2 - labelHeight / 2, label.start, labelHeight, width);
        out.append(Label{label.position, label.text, rect});
    }
    return out;
}

QRectF Ruler::boundingRect() const
{
    return m_rulerRect;
}

void Ruler::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    painter->setPen(pen);
    const QRectF& r = m_rulerRect;
    const double t = m_thickness * m_pixelSize;
    painter->fillRect(r, Qt::white);
    painter->drawRect(r);

    for (const Tick& tick : ticks()) {
        // Ticks grow outwards from the edge that faces the drawing.
        const double length = (tick.major ? kRulerMajorTickShare : kRulerMinorTickShare) * t;
        const double p = tick.position;
        if (m_horizontal)
            painter->drawLine(QPointF(p, r.top()), QPointF(p, r.top() + length));
        else
            painter->drawLine(QPointF(r.right(), p), QPointF(r.right() - length, p));
    }
    const double f = kRulerLabelShare * t / 12.0;
    // A zero factor would divide by zero in the text width below.
    if (f > 0) {
        painter->setFont(rulerLabelFont());
        for (const Label& label : labels()) {
            painter->save();
            QTransform local;
            // The steps act on the text in reverse: shrink, flip upright, turn to read upwards on
            // the left ruler, then move to the label's centre.
            local.translate(label.rect.center().x(), label.rect.center().y());
            if (!m_horizontal)
                local.rotate(90);
            local.scale(1, -1);
            local.scale(f, f);
            painter->setTransform(local, true);
            // Back to font pixels along the text, which on the left ruler is the rectangle's
            // height.
            const double w = (m_horizontal ? label.rect.width() : label.rect.height()) / f;
            painter->drawText(QRectF(-w / 2, -6, w, 12), Qt::AlignHCenter | Qt::AlignVCenter, label.text);
            painter->restore();
        }
    }

    // The square where the two rulers meet.
    const QRectF corner(r.left(), r.bottom() - t, t, t);
    // Painted last, to cover ticks that run into the corner.
    painter->fillRect(corner, Qt::white);
    painter->drawRect(corner);
}
