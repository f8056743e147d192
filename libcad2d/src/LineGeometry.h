#pragma once
// One straight segment between two points. Every transform maps its ends, so it stays a line.

#include "cad2d/ElementGeometry.h"

class LineGeometry final : public ElementGeometry
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    // Public only for std::make_shared.
    LineGeometry(Key, double x1, double y1, double x2, double y2, const std::vector<Tab>& tabs = {});

    static Ptr create(double x1, double y1, double x2, double y2);
    static Ptr create(double x1, double y1, double x2, double y2, const std::vector<Tab>& tabs);
    // Never empty; missing values read as 0.
    static Ptr fromJson(const QJsonObject& o);

    Point2d start() const { return m_start; }
    Point2d end() const { return m_end; }

    const char* typeName() const override { return "line"; }
    QJsonObject toJson() const override;
    // Itself for the identity, so rotating by 0 or scaling by 1 hands back the same object.
    Ptr transformed(const QTransform& t) const override;
    Ptr translated(double dx, double dy) const override;
    // About the midpoint of the two ends.
    Ptr mirrored(bool horizontal) const override;
    std::shared_ptr<PathGeometry const> toPathGeometry() const override;
    const std::vector<Tab>& tabs() const override { return m_tabList; }
    Ptr withoutTabs() const override;
    Ptr withTabs(const std::vector<Tab>& tabs) const override;
    QRectF boundingRect() const override { return m_outlinePath.boundingRect(); }
    double distanceTo(double x, double y) const override;
    int pathCount() const override { return 1; }
    CPolyline2d polyline(int i, bool& closed) const override;
    std::vector<path> paths() const override { return {m_nodes}; }
    // Open, though it offers no open end points and the element counts as closed for cutting.
    bool isOpen() const override { return true; }
    QPainterPath painterPath() const override { return m_outlinePath; }
    const QPainterPath& painterPathRef() const override { return m_outlinePath; }
    SnapPoint nearestSnapPoint(double x, double y) const override;
    void appendSnapPoints(QVector<SnapPoint>& points) const override { points += m_snapList; }
    // Ends with a line break, unlike the path element.
    QString toSvg(const QTransform& t) const override;

private:
    Point2d m_start;
    Point2d m_end;
    std::vector<Tab> m_tabList;
    QPainterPath m_outlinePath;
    QVector<SnapPoint> m_snapList;
    path m_nodes;
};
