#pragma once
// A regular polygon by centre, circumradius, number of sides and the angle of its first vertex.
// Moves, turns, uniform scales and mirrors keep it a polygon; any other transform makes a path.

#include "cad2d/OutlineGeometry.h"

class RegularPolygonGeometry final : public OutlineGeometry
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    // Stored files and the clipboard cannot ask for more sides than this.
    static constexpr std::int32_t kMaxSidesRead = 10000;

    // Public only for std::make_shared. Fewer than 1 side gives an empty outline; the count is kept.
    RegularPolygonGeometry(Key, std::int32_t numSides, const std::vector<Tab>& tabs, double cx, double cy,
                           double radius, double rotation);

    static Ptr create(std::int32_t numSides, const std::vector<Tab>& tabs, const Point2d& centre,
                      double radius, double rotation);
    // Never empty; a bare object gives a hexagon of radius 1 at the origin.
    static Ptr fromJson(const QJsonObject& o);

    // Each hands back the geometry itself when the value is unchanged (exact comparison).
    Ptr withRadius(double radius) const;
    Ptr withSides(std::int32_t numSides) const;

    Point2d center() const { return m_centre; }
    double radius() const { return m_radius; }
    std::int32_t numSides() const { return m_numSides; }
    double rotation() const { return m_rotation; }

    const char* typeName() const override { return "regular_polygon"; }
    QJsonObject toJson() const override;
    // Itself for the identity, a path geometry for anything else (a translation included).
    Ptr transformed(const QTransform& t) const override;
    Ptr translated(double dx, double dy) const override;
    Ptr rotated(double degrees, double cx, double cy) const override;
    Ptr scaled(double factor, double cx, double cy) const override;
    Ptr mirrored(bool horizontal) const override;
    Ptr withoutTabs() const override;
    Ptr withTabs(const std::vector<Tab>& tabs) const override;

private:
    Ptr with(const std::vector<Tab>& tabs, const Point2d& centre, double radius, double rotation) const;

    double m_radius = 0.0;
    std::int32_t m_numSides = 0;
    double m_rotation = 0.0;
};
