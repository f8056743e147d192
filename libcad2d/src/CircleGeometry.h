#pragma once
// A circle by centre and radius. It stays a circle under every transform that scales x and y by
// the same magnitude and becomes a path geometry under any other.

#include "cad2d/OutlineGeometry.h"

class CircleGeometry final : public OutlineGeometry
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    // Public only for std::make_shared. A negative radius is kept as its magnitude: the point
    // reflection of a circle is the same circle, and a signed radius would break distanceTo.
    CircleGeometry(Key, double x, double y, double radius, const std::vector<Tab>& tabs = {});
    // The source moved by (dx, dy): centre and bounds now, the outline when first asked for.
    CircleGeometry(Key, const CircleGeometry& source, double dx, double dy, const std::vector<Tab>& tabs);

    static Ptr create(double x, double y, double radius);
    static Ptr create(double x, double y, double radius, const std::vector<Tab>& tabs);
    // Never empty; missing values read as 0.
    static Ptr fromJson(const QJsonObject& o);
    // Itself for the same radius; tabs scale about the centre with the radius.
    Ptr withRadius(double radius) const;

    Point2d center() const { return m_centre; }
    double radius() const { return m_radius; }

    const char* typeName() const override { return "circle"; }
    QJsonObject toJson() const override;
    Ptr transformed(const QTransform& t) const override;
    Ptr translated(double dx, double dy) const override;
    Ptr rotated(double degrees, double cx, double cy) const override;
    Ptr scaled(double factor, double cx, double cy) const override;
    // The circle stays; only the tabs mirror about the centre.
    Ptr mirrored(bool horizontal) const override;
    Ptr withoutTabs() const override;
    Ptr withTabs(const std::vector<Tab>& tabs) const override;
    double distanceTo(double x, double y) const override;
    // Ends with a line break.
    QString toSvg(const QTransform& t) const override;

private:
    path makeNodes() const override;
    QPainterPath makeDrawnPath(const path& nodes) const override;

    double m_radius = 0.0;
};
