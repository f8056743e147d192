#pragma once
// The element geometry of one free curve, open or closed. Every other outline kind can turn into
// it, and it is what node editing, joining and the importers produce.

#include "cad2d/ElementGeometry.h"

#include <QJsonObject>

class PathGeometry final : public ElementGeometry
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    using ConstPtr = std::shared_ptr<PathGeometry const>;

    // Public only for std::make_shared; build through the factories below.
    PathGeometry(Key, const path& nodes, const std::vector<Tab>& tabs);

    static ConstPtr create(const path& nodes, const std::vector<Tab>& tabs);
    static ConstPtr fromPath(const path& nodes);
    // Straight segments through the points, closed when the ends lie within 0.001.
    static ConstPtr fromPolygon(const QPolygonF& polygon);
    static ConstPtr fromPoints(const std::vector<Point2d>& points);
    static ConstPtr fromPolyline(const CPolyline2d& polyline);
    // Empty when the node lists differ in length; otherwise never fails.
    static ConstPtr fromJson(const QJsonObject& o);
    // The stored form that fromJson reads: nodes relative to position, tabs as stored.
    static ConstPtr fromNodeForm(const Point2d& position, const QPolygonF& points, const QPolygonF& cp1,
                                 const QPolygonF& cp2, const QVector<int>& types, const QVector<int>& smooth,
                                 std::vector<Tab> tabs);

    // A closed copy of an open path whose ends lie strictly nearer than tolerance; else empty.
    ConstPtr joinEnds(double tolerance) const;
    // An open path of three nodes or more whose ends lie at most tolerance apart.
    bool endsMeet(double tolerance) const;
    static bool canJoin(const ConstPtr& a, const ConstPtr& b, double tolerance);
    // The two joined end to end (closed when the other ends meet too), tabs of a then b; or empty.
    static ConstPtr joined(const ConstPtr& a, const ConstPtr& b, double tolerance);

    const path& nodes() const { return m_nodes; }

    const char* typeName() const override { return "path"; }
    QJsonObject toJson() const override;
    Ptr transformed(const QTransform& t) const override;
    ConstPtr toPathGeometry() const override;
    const std::vector<Tab>& tabs() const override { return m_tabList; }
    Ptr withoutTabs() const override;
    Ptr withTabs(const std::vector<Tab>& tabs) const override;
    QRectF boundingRect() const override { return m_outlinePath.boundingRect(); }
    // -1 for an empty path.
    double distanceTo(double x, double y) const override;
    int pathCount() const override { return 1; }
    CPolyline2d polyline(int i, bool& closed) const override;
    std::vector<path> paths() const override { return {m_nodes}; }
    bool isOpen() const override { return !m_nodes.isClosed(); }
    QPainterPath painterPath() const override { return m_outlinePath; }
    const QPainterPath& painterPathRef() const override { return m_outlinePath; }
    QPolygonF openEndpoints() const override;
    SnapPoint nearestSnapPoint(double x, double y) const override;
    void appendSnapPoints(QVector<SnapPoint>& points) const override { points += snapPoints(); }
    QString toSvg(const QTransform& t) const override;

private:
    const QVector<SnapPoint>& snapPoints() const;

    path m_nodes;
    CPolyline2d m_outline; // flattened at 0.001 for distance queries
    std::vector<Tab> m_tabList;
    QPainterPath m_outlinePath;
    SnapPointCache m_snaps; // a "Node" at every node
};
