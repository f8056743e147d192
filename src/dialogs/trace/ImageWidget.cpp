/*
 * Paints a picture and its outlines at a common zoom and reports the scaled size as its size hint.
 * Changes to picture, outlines or zoom end in zoomChanged, so layout and painting follow together;
 * scaling happens only while painting, leaving the stored data at full size.
 */
#include "dialogs/trace/ImageWidget.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

ImageWidget::ImageWidget(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    QPalette grey = palette();
    grey.setColor(QPalette::All, QPalette::Base, QColor(128, 128, 128));
    setPalette(grey);
    setAutoFillBackground(true);
    setMouseTracking(true);
}

void ImageWidget::setImage(const QImage& image)
{
    m_image = image;
    m_pixmap = QPixmap::fromImage(image);
    zoomChanged();
}

void ImageWidget::setPaths(const QVector<QPainterPath>& paths)
{
    m_paths = paths;
    zoomChanged();
}

void ImageWidget::resetZoom()
{
    m_zoom = 1.0;
    zoomChanged();
}

void ImageWidget::zoomIn()
{
    m_zoom *= 1.2;
    zoomChanged();
}

void ImageWidget::zoomOut()
{
    if (m_zoom > 0.01)
        m_zoom /= 1.2;
    zoomChanged();
}

void ImageWidget::zoomToFit()
{
    const QWidget* parent = parentWidget();
    if (!parent || m_pixmap.isNull())
        return;
    // The smaller ratio makes both sides fit: an 800×400 picture in a 400×300 parent gives 0.5 and
    // 0.75, so 0.5 is used.
    m_zoom =
        std::min(double(parent->width()) / m_pixmap.width(), double(parent->height()) / m_pixmap.height());
    zoomChanged();
}

QSize ImageWidget::sizeHint() const
{
    if (m_pixmap.isNull())
        return QSize(int(200 * m_zoom), int(200 * m_zoom));
    return QSize(int(m_pixmap.width() * m_zoom), int(m_pixmap.height() * m_zoom));
}

QSize ImageWidget::minimumSizeHint() const
{
    return sizeHint();
}

bool ImageWidget::event(QEvent* event)
{
    return QWidget::event(event);
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(QColor(255, 0, 0), 2);
    // A cosmetic pen stays 2 pixels wide at every zoom.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform::fromScale(m_zoom, m_zoom));
    painter.drawPixmap(0, 0, m_pixmap);
    // Outlines come with y up from the bottom edge of the picture.
    QTransform up = QTransform::fromScale(m_zoom, -m_zoom);
    // Maps y to (height - y) × zoom: with height 100 and zoom 2, y 0 lands at 200 and y 100 at 0.
    up.translate(0, -m_pixmap.height());
    painter.setTransform(up);
    for (const QPainterPath& p : m_paths)
        painter.drawPath(p);
}

void ImageWidget::zoomChanged()
{
    // Tells the layout that the size hint changed; update alone would only repaint at the old
    // size.
    updateGeometry();
    update();
}
