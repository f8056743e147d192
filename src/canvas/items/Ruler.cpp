#include "canvas/items/Ruler.h"

#include "canvas/items/RulerBar.h"

#include <fmt/format.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QRegExp>

#include <algorithm>
#include <cmath>
#include <limits>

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
    const double t = m_thickness * px;
    const double x = visible.x(), y = visible.y(), w = visible.width(), h = visible.height();
    if (m_horizontal) {
        m_rulerRect = QRectF(x, y + h - t, w, t);
        m_bar->setRect(QRectF(-px, 0, px, t));
        m_bar->setY(y + h - t);
    } else {
        m_rulerRect = QRectF(x, y, t, h);
        m_bar->setRect(QRectF(0, -px, t, px));
        m_bar->setX(x);
    }
    m_rulerRect = m_rulerRect.normalized();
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
    update();
}

QString Ruler::labelText(double p, bool metric)
{
    const std::string formatted = metric ? fmt::format("{:0.2f}", p) : fmt::format("{:0.3f}", p / 25.4);
    QString text = QString::fromStdString(formatted);
    text.replace(QRegExp("0+$"), QString());
    text.replace(QRegExp("\\.$"), QString());
    if (text == "-0")
        text = "0";
    return text;
}

long long Ruler::tickStep(double spacing, double pixelSize)
{
    if (!(spacing > 0) || !(pixelSize > 0) || !std::isfinite(spacing) || !std::isfinite(pixelSize))
        return 0;
    long long step = 1;
    // Doubling until the ticks are far enough apart; the cap keeps absurd zooms finite.
    while (spacing * static_cast<double>(step) < kMinTickPixels * pixelSize && step < (1LL << 52))
        step *= 2;
    return step;
}

bool Ruler::showsLabels() const
{
    const double labelHeight = 0.45 * m_thickness * m_pixelSize;
    const long long step = tickStep(m_spacing, m_pixelSize);
    return step > 0 && m_subdivisions * m_spacing * static_cast<double>(step) >= 2 * labelHeight;
}

QVector<Ruler::Tick> Ruler::ticks() const
{
    QVector<Tick> out;
    const long long step = tickStep(m_spacing, m_pixelSize);
    if (step == 0 || m_subdivisions <= 0)
        return out;
    const double start = m_horizontal ? m_rulerRect.left() : m_rulerRect.top();
    const double end = m_horizontal ? m_rulerRect.right() : m_rulerRect.bottom();
    const double s = m_spacing;
    const double k0 = std::floor(start / s) + 1;
    if (!std::isfinite(k0) || std::abs(k0) > 1e15)
        return out;
    // Thinned ticks stay on multiples of the step, so the major ticks keep their places.
    long long k = static_cast<long long>(k0);
    const long long rem = k % step;
    if (rem != 0)
        k += rem > 0 ? step - rem : -rem;
    const long long n = m_subdivisions;
    for (double p = static_cast<double>(k) * s; end > p; k += step, p = static_cast<double>(k) * s)
        out.append(Tick{p, k % (step * n) == 0});
    return out;
}

namespace {
QFont labelFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}
} // namespace

QVector<Ruler::Label> Ruler::labels() const
{
    QVector<Label> out;
    if (!showsLabels())
        return out;
    const double t = m_thickness * m_pixelSize;
    const double labelHeight = 0.45 * t;
    const double f = labelHeight / 12.0;
    const long long step = tickStep(m_spacing, m_pixelSize);
    const double major = m_subdivisions * m_spacing * static_cast<double>(step);
    const QFontMetricsF metrics(labelFont());
    double widest = 0.0;
    for (const Tick& tick : ticks()) {
        if (!tick.major)
            continue;
        Label label{tick.position, labelText(tick.position, m_metric), QRectF()};
        const double width = metrics.horizontalAdvance(label.text) * f;
        widest = std::max(widest, width);
        // The middle of the free band between the tick's end and the outer edge.
        const double length = 0.3 * t;
        const QRectF& r = m_rulerRect;
        if (m_horizontal)
            label.rect = QRectF(tick.position - width / 2, r.top() + (length + t) / 2 - labelHeight / 2,
                                width, labelHeight);
        else
            label.rect = QRectF(r.left() + (t - length) / 2 - labelHeight / 2, tick.position - width / 2,
                                labelHeight, width);
        out.append(label);
    }
    // Far out, numbers such as 1008 are wider than the space between major ticks: label every
    // second, fourth ... of them, on multiples of that stride so that they keep their places.
    long long stride = 1;
    while (major * static_cast<double>(stride) < widest + kLabelGapPixels * m_pixelSize &&
           stride < (1LL << 40))
        stride *= 2;
    if (stride > 1)
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const Label& label) {
                                     const long long index = std::llround(label.position / major);
                                     return ((index % stride) + stride) % stride != 0;
                                 }),
                  out.end());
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
        const double length = (tick.major ? 0.3 : 0.2) * t;
        const double p = tick.position;
        if (m_horizontal)
            painter->drawLine(QPointF(p, r.top()), QPointF(p, r.top() + length));
        else
            painter->drawLine(QPointF(r.right(), p), QPointF(r.right() - length, p));
    }
    const double f = 0.45 * t / 12.0;
    if (f > 0) {
        painter->setFont(labelFont());
        for (const Label& label : labels()) {
            painter->save();
            QTransform local;
            local.translate(label.rect.center().x(), label.rect.center().y());
            if (!m_horizontal)
                local.rotate(90);
            local.scale(1, -1);
            local.scale(f, f);
            painter->setTransform(local, true);
            const double w = (m_horizontal ? label.rect.width() : label.rect.height()) / f;
            painter->drawText(QRectF(-w / 2, -6, w, 12), Qt::AlignHCenter | Qt::AlignVCenter, label.text);
            painter->restore();
        }
    }

    // The square where the two rulers meet.
    const QRectF corner(r.left(), r.bottom() - t, t, t);
    painter->fillRect(corner, Qt::white);
    painter->drawRect(corner);
}
