#pragma once
// A square swatch of one colour. A press on it arms it; the release of that press, wherever the
// pointer is by then, is a click. Components outside 0..255 (a layer without colour) give an
// invalid colour, which paints as nothing.

#include <QColor>
#include <QWidget>

class ColorArea : public QWidget
{
    Q_OBJECT
public:
    ColorArea(QWidget* parent, int red, int green, int blue, int size);

    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return {m_size, m_size}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    int m_size = 0;
    bool m_pressed = false;
};
