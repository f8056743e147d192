#pragma once
// A measuring strip along the top (horizontal) or the left edge of the design view. It lies in the
// scene, is moved onto the visible area after every zoom or scroll, numbers a step of the display
// unit's 1-2-5 series that follows the zoom (RulerScale) with minor ticks between, and carries a
// red bar that follows the pointer.

#include "canvas/items/RulerScale.h"

#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>
#include <QString>

class RulerBar;

class Ruler : public QGraphicsItem
{
public:
    static constexpr double kZValue = 325;

    Ruler(bool horizontal, double thickness);

    // The pixel size and the visible scene rectangle (y up), after a zoom, scroll or resize.
    void setGeometry(double px, const QRectF& visible);
    void setCursorPos(double x, double y);
    // The display unit, and the grid spacing, which the ticks no longer follow: at most zooms
    // the grid is far finer or coarser than any ruler step a user could read.
    void setSpacing(bool metric, double spacing);

    bool isHorizontal() const { return m_horizontal; }
    double thickness() const { return m_thickness; }
    double spacing() const { return m_spacing; }
    // Minor spacings per numbered step at the present zoom.
    int subdivisions() const { return m_layout.divisions; }
    bool isMetric() const { return m_metric; }
    double pixelSize() const { return m_pixelSize; }
    QRectF rulerRect() const { return m_rulerRect; }
    QRectF viewRect() const { return m_viewRect; }
    QPointF cursorPos() const { return m_cursorPos; }
    RulerBar* bar() const { return m_bar; }

    // Ticks and numbers at the last geometry and unit given.
    const RulerScale::Layout& layout() const { return m_layout; }
    using Tick = RulerScale::Tick;
    QVector<Tick> ticks() const { return m_layout.ticks; }

    struct Label
    {
        double position;
        QString text;
        // Where the text goes, in scene units.
        QRectF rect;
    };
    // The numbers a paint draws, in order along the ruler; none reaches under the corner square
    // or past the far end.
    QVector<Label> labels() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void updateLayout();

    QRectF m_viewRect;
    QRectF m_rulerRect;
    double m_pixelSize = 0.0;
    double m_thickness;
    bool m_horizontal;
    double m_spacing = 6.35;
    bool m_metric = false;
    QPointF m_cursorPos;
    RulerBar* m_bar;
    RulerScale::Layout m_layout;
};
