#pragma once
// The immutable shape of one design element. The document holds it through a shared pointer to a
// constant object; every change of a shape builds a new geometry, so undo entries, the clipboard and
// running toolpaths can keep the old one. Geometries are only made with std::make_shared, because
// operations that leave a shape unchanged hand back shared_from_this().

#include "cad2d/SnapPoint.h"
#include "cad2d/path.h"

#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"

#include <QJsonObject>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class PathGeometry;

// A bridge a contour toolpath leaves uncut. Only pos follows the shape; u and index are carried.
struct Tab
{
    double u = 0.0;
    std::int32_t index = 0; // outline it sits on, counted in addToCAMGeometry's list
    Point2d pos;
};

class ElementGeometry : public std::enable_shared_from_this<ElementGeometry const>
{
public:
    using Ptr = std::shared_ptr<ElementGeometry const>;

    virtual ~ElementGeometry() = default;

    virtual const char* typeName() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual Ptr transformed(const QTransform& t) const = 0;
    // The rest go through transformed unless a kind knows a cheaper or more exact way.
    virtual Ptr translated(double dx, double dy) const;
    virtual Ptr rotated(double degrees, double cx, double cy) const;
    virtual Ptr scaled(double factor, double cx, double cy) const;
    virtual Ptr scaledXY(double sx, double sy, double cx, double cy) const;
    // About the centre of the bounding rectangle: x negated when horizontal, else y.
    virtual Ptr mirrored(bool horizontal) const;
    virtual std::shared_ptr<PathGeometry const> toPathGeometry() const = 0;
    virtual const std::vector<Tab>& tabs() const = 0;
    virtual Ptr withoutTabs() const = 0;
    virtual Ptr withTabs(const std::vector<Tab>& tabs) const = 0;
    // Uniform scale about the centre of the bounding rectangle; the current extent must not be 0.
    virtual Ptr scaledToWidth(double width) const;
    virtual Ptr scaledToHeight(double height) const;
    virtual QRectF boundingRect() const = 0;
    virtual double distanceTo(double x, double y) const = 0;
    virtual double width() const;
    virtual double height() const;
    virtual int pathCount() const = 0;
    // Appends every outline of two points or more, a closed one ending on its first point.
    virtual void addToCAMGeometry(std::vector<CPolyline2d>& out) const final;
    // Outline i (below pathCount()); sets closed for a closed outline.
    virtual CPolyline2d polyline(int i, bool& closed) const = 0;
    virtual std::vector<path> paths() const = 0;
    virtual bool isOpen() const = 0;
    virtual path firstPath() const final;
    virtual QPainterPath painterPath() const = 0;
    virtual const QPainterPath& painterPathRef() const = 0;
    virtual QPolygonF openEndpoints() const;
    virtual void appendCenterPoints(QPolygonF& points) const;
    virtual SnapPoint nearestSnapPoint(double x, double y) const = 0;
    virtual void appendSnapPoints(QVector<SnapPoint>& points) const = 0;
    // One SVG element (no line break after it), coordinates mapped by t, black 1-wide stroke.
    virtual QString toSvg(const QTransform& t) const = 0;

protected:
    ElementGeometry() = default;
    ElementGeometry(const ElementGeometry&) = default;
    ElementGeometry& operator=(const ElementGeometry&) = delete;
};

// Tabs kept only within this distance of the outline flattened at kTabFitTolerance.
constexpr double kTabFitTolerance = 0.025;
constexpr double kTabFitDistance = 0.25;

// Re-seats each tab on the nearest point of the outline; drops those farther than kTabFitDistance.
void fitTabsToPath(const path& p, std::vector<Tab>& tabs);
// Each tab goes onto the first outline it lies near; a tab near none is dropped.
void fitTabsToPaths(const std::vector<path>& paths, std::vector<Tab>& tabs);
// Keeps each tab at the same fraction of the length when an outline is reshaped; drops none.
void moveTabsAlongPath(const path& oldPath, const path& newPath, std::vector<Tab>& tabs);
std::vector<Tab> transformTabs(const QTransform& t, const std::vector<Tab>& tabs);

QJsonObject tabToJson(const Tab& tab);
// False (tab untouched) unless the object has "u", "index" and "pos".
bool tabFromJson(const QJsonObject& o, Tab& tab);
// Always writes "tabs", an empty array included.
void tabsToJson(QJsonObject& o, const std::vector<Tab>& tabs);
void tabsFromJson(const QJsonObject& o, std::vector<Tab>& tabs);

// Which kind wrote a node form; no reader uses it.
enum class NodeFormWriter : int
{
    Path = 0,
    Rectangle = 1,
    RegularPolygon = 2,
    Circle = 3
};
// The node form shared by the kinds built on one curve: "position", "behavior" and the equally
// long "points", "cp1", "cp2" (relative to position), "point_type" and "smooth".
void writeNodeForm(QJsonObject& o, const path& nodes, const Point2d& position, NodeFormWriter writer);

// Each maps p to c + step(p - c).
QTransform mirrorTransform(bool horizontal, double cx, double cy);
QTransform scaleTransform(double factor, double cx, double cy);
QTransform scaleXYTransform(double sx, double sy, double cx, double cy);
QTransform rotationTransform(double degrees, double cx, double cy);

// False only for a path geometry whose path is open; a line and an empty pointer count as closed.
bool elementIsClosed(const std::shared_ptr<ElementGeometry const>& geometry);
