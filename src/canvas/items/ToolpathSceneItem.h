#pragma once
// The canvas item of one toolpath: its render contours in blue, red and twice as wide while the
// toolpath is hovered, nothing while it is disabled, and optional handles on its tabs. It follows
// the toolpath only through its slots; it never calls the toolpath.

#include "canvas/NeedsPixelSize.h"

#include <QGraphicsObject>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QVector>

#include <vector>

class TabNode;

class ToolpathSceneItem : public QGraphicsObject, public NeedsPixelSize
{
    Q_OBJECT
public:
    static constexpr double kZValue = 295;

    explicit ToolpathSceneItem(const QString& toolpathId);
    ~ToolpathSceneItem() override;

    const QString& toolpathId() const { return m_toolpathId; }
    const QVector<QPolygonF>& contours() const { return m_contours; }
    const std::vector<TabNode*>& tabs() const { return m_tabs; }
    bool isHovered() const { return m_hover; }
    bool isToolpathEnabled() const { return m_enabled; }
    bool tabsVisible() const { return m_tabsVisible; }
    double pixelSize() const { return m_pixelSize; }

    void setTabsVisible(bool visible);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void onRenderContoursChanged(QVector<QPolygonF> r);
    void onTabLocationsChanged(QVector<QPointF> locations);
    void onEnabledChanged(bool enabled);
    void onHoverChanged(bool hover);

protected:
    void pixelSizeChanged(double pixelSize) override;

    // Points nearer than this many pixels to the last one drawn are left out when painting.
    static constexpr double kDrawTolerancePixels = 0.25;

private:
    void deleteTabs();
    // The contours thinned to within tolerance, for the pixel size of this paint.
    const QVector<QPolygonF>& drawnContours(double pixelSize);

    QString m_toolpathId;
    QVector<QPolygonF> m_contours;
    // Worked out once per set of contours: the scene asks for the bounds many times a paint, and a
    // finishing toolpath has a million points.
    QRectF m_bounds;
    QVector<QRectF> m_contourBounds;
    // The thinned contours and the power of two of the pixel size they were made for: a wheel
    // notch changes the zoom by 6 %, so they are made again only about every twelfth notch.
    QVector<QPolygonF> m_drawn;
    int m_drawnLevel = 0;
    bool m_drawnValid = false;
    std::vector<TabNode*> m_tabs;
    double m_pixelSize = 1.0;
    bool m_hover = false;
    bool m_enabled = true;
    bool m_tabsVisible = false;
};
