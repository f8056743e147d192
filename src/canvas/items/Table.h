#pragma once
// The job's stock on the canvas: a white rectangle from the scene origin to the job size, outlined
// in dark grey and ruled with light grey grid lines while the grid is on. Display only.

#include <QGraphicsItem>

class Table : public QGraphicsItem
{
public:
    static constexpr double kZValue = 0;

    Table();

    void setWidth(double width);
    void setHeight(double height);
    void setGridSpacing(double spacing);
    void setGridVisible(bool visible);

    double width() const { return m_width; }
    double height() const { return m_height; }
    double gridSpacing() const { return m_gridSpacing; }
    bool gridVisible() const { return m_gridVisible; }

    // The stock rectangle where the item stands on the scene, normalised.
    QRectF tableRect() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    double m_height = 406.4;
    double m_width = 406.4;
    double m_gridSpacing = 5.0;
    bool m_gridVisible = true;
};
