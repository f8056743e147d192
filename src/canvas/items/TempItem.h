#pragma once
// Throw-away previews of interactive commands: a path in one colour (TempItem) and a small circle
// of fixed screen size (TempMarkerItem). Both are made only by their create functions, which add
// the item to a scene and hand it out as a shared pointer; when the last copy goes the item leaves
// the scene at once and is deleted later by the event loop.

#include "canvas/NeedsPixelSize.h"

#include "cad2d/GeometryReaders.h"
#include "geom/polyline/Polyline2d.h"

#include <QColor>
#include <QGraphicsObject>
#include <QPainterPath>

#include <memory>
#include <vector>

class QGraphicsScene;

class TempItem : public QGraphicsObject, public NeedsPixelSize
{
    Q_OBJECT
public:
    static constexpr double kZValue = 290;

    static std::shared_ptr<TempItem> create(QGraphicsScene* scene, const ElementGeometryPtr& geometry,
                                            const QColor& color);
    static std::shared_ptr<TempItem> create(QGraphicsScene* scene, const std::vector<CPolyline2d>& polylines,
                                            const QColor& color);

    void setGeometry(const ElementGeometryPtr& geometry);
    // Every polyline of two points or more becomes one subpath, closed only when its last point
    // repeats its first.
    void setPolylines(const std::vector<CPolyline2d>& polylines);
    void setFilled(bool filled);

    const QPainterPath& path() const { return m_path; }
    const QColor& color() const { return m_color; }
    bool isFilled() const { return m_filled; }
    double pixelSize() const { return m_pixelSize; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void pixelSizeChanged(double pixelSize) override;

private:
    explicit TempItem(const QColor& color);
    void setPath(const QPainterPath& path);

    QPainterPath m_path;
    QPainterPath m_hitStroke;
    QColor m_color;
    double m_pixelSize = 1.0;
    bool m_filled = false;
};

class TempMarkerItem : public QGraphicsObject, public NeedsPixelSize
{
    Q_OBJECT
public:
    static constexpr double kZValue = 290;

    // size: the radius in screen pixels. The caller places the marker with setPos.
    static std::shared_ptr<TempMarkerItem> create(QGraphicsScene* scene, double size, const QColor& color);

    void setColor(const QColor& color);
    void setHighlighted(bool highlighted);

    // Scene units per screen pixel, for tolerances given in pixels.
    double pixelSize() const { return m_pixelSize; }
    double size() const { return m_size; }
    const QColor& color() const { return m_color; }
    bool isHighlighted() const { return m_highlighted; }
    const QPainterPath& circle() const { return m_circle; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void onColorChanged(QColor c);

protected:
    void pixelSizeChanged(double pixelSize) override;

private:
    TempMarkerItem(double size, const QColor& color);
    void rebuild();

    double m_size;
    QPainterPath m_hitStroke;
    QColor m_color;
    double m_pixelSize = 1.0;
    bool m_highlighted = false;
    QPainterPath m_circle;
};
