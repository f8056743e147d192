#pragma once
// A measuring strip along the top (horizontal) or the left edge of the design view. It lies in the
// scene, is moved onto the visible area after every zoom or scroll, ticks the grid spacing with a
// longer labelled tick every few spacings, and carries a red bar that follows the pointer.

#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>
#include <QString>

class RulerBar;

class Ruler : public QGraphicsItem
{
public:
    static constexpr double kZValue = 325;
    // Ticks closer than this many screen pixels are thinned out.
    static constexpr double kMinTickPixels = 2.0;

    Ruler(bool horizontal, double thickness);

    // The pixel size and the visible scene rectangle (y up), after a zoom, scroll or resize.
    void setGeometry(double px, const QRectF& visible);
    void setCursorPos(double x, double y);
    void setSpacing(bool metric, double spacing);

    bool isHorizontal() const { return m_horizontal; }
    double thickness() const { return m_thickness; }
    double spacing() const { return m_spacing; }
    int subdivisions() const { return m_subdivisions; }
    bool isMetric() const { return m_metric; }
    double pixelSize() const { return m_pixelSize; }
    QRectF rulerRect() const { return m_rulerRect; }
    QRectF viewRect() const { return m_viewRect; }
    QPointF cursorPos() const { return m_cursorPos; }
    RulerBar* bar() const { return m_bar; }

    // The text of a major tick at p millimetres.
    static QString labelText(double p, bool metric);
    // How many spacings one drawn tick stands for: 1, or the smallest power of two that keeps
    // ticks at least kMinTickPixels apart. 0 when nothing is to be drawn.
    static long long tickStep(double spacing, double pixelSize);

    struct Tick
    {
        double position;
        bool major;
    };
    // The ticks a paint draws, in order (what paint() draws; also used to check it).
    QVector<Tick> ticks() const;
    // Whether the major ticks are far enough apart on screen for labels.
    bool showsLabels() const;

    struct Label
    {
        double position;
        QString text;
        // Where the text goes, in scene units.
        QRectF rect;
    };
    // The labels a paint draws, in order: on every major tick, or on every second, fourth ... one
    // where the numbers are wider than the space between major ticks, so that none overlap.
    QVector<Label> labels() const;
    // Screen pixels kept free between two labels.
    static constexpr double kLabelGapPixels = 4.0;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF m_viewRect;
    QRectF m_rulerRect;
    double m_pixelSize = 0.0;
    double m_thickness;
    bool m_horizontal;
    double m_spacing = 6.35;
    int m_subdivisions = 4;
    bool m_metric = false;
    QPointF m_cursorPos;
    RulerBar* m_bar;
};
