/*
 * Paints a bordered square and reports a press followed by a release as one clicked signal, with
 * m_pressed carrying the state between the two mouse handlers.
 */
#include "layerui/ColorArea.h"

#include <QMouseEvent>
#include <QPainter>

ColorArea::ColorArea(QWidget* parent, int red, int green, int blue, int size)
    : QWidget(parent), m_size(qMax(1, size))
{
    // A negative component turns into a huge unsigned value, so one comparison rejects both ends
    // of the range: -1, 0, 0 fails and leaves m_color invalid.
    if ((static_cast<unsigned>(red) | static_cast<unsigned>(green) | static_cast<unsigned>(blue)) < 256u)
        m_color = QColor(red, green, blue);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColorArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(m_color.isValid() ? QBrush(m_color) : QBrush());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorArea::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    event->accept();
}

void ColorArea::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_pressed)
        return;
    m_pressed = false;
    emit clicked();
}
