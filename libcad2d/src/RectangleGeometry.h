#pragma once
// A rectangle by two corners, a corner shape with its radius, and a rotation about its centre.
// It stays a rectangle under moves, scales, mirrors and quarter turns that its parameters can
// express, and becomes a path geometry otherwise.

#include "cad2d/OutlineGeometry.h"

class RectangleGeometry final : public OutlineGeometry
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    enum CornerType : std::int32_t
    {
        Square = 0,
        Fillet = 1,
        Chamfer = 2,
        FlippedFillet = 3,
        Dogbone = 4,
        Tee = 5
    };

    // Public only for std::make_shared. The corners are kept as given, unordered; a corner type
    // outside Square..Tee gives an empty outline but is kept.
    RectangleGeometry(Key, std::int32_t cornerType, const std::vector<Tab>& tabs, double x1, double y1,
                      double x2, double y2, double radius, double rotation);
    RectangleGeometry(Key, std::int32_t cornerType, const std::vector<Tab>& tabs, const Point2d& centre,
                      double width, double height, double radius, double rotation);

    static Ptr create(std::int32_t cornerType, const std::vector<Tab>& tabs, double x1, double y1, double x2,
                      double y2, double radius, double rotation);
    static Ptr create(std::int32_t cornerType, const std::vector<Tab>& tabs, const Point2d& centre,
                      double width, double height, double radius, double rotation);
    // Never empty; a bare object gives a 1 by 1 Square at the origin with radius 1.
    static Ptr fromJson(const QJsonObject& o);

    // Each hands back the geometry itself when the value is unchanged (exact comparison).
    Ptr withCornerRadius(double radius) const;
    Ptr withCornerType(std::int32_t cornerType) const;
    // About the same centre; the tabs stretch along.
    Ptr withWidth(double width) const;
    Ptr withHeight(double height) const;

    Point2d corner1() const { return m_corner1; }
    Point2d corner2() const { return m_corner2; }
    Point2d center() const { return m_centre; }
    double cornerRadius() const { return m_radius; }
    std::int32_t cornerType() const { return m_cornerType; }
    double rotation() const { return m_rotation; }

    const char* typeName() const override { return "rectangle"; }
    QJsonObject toJson() const override;
    Ptr transformed(const QTransform& t) const override;
    Ptr translated(double dx, double dy) const override;
    // A rectangle for exact half and quarter turns (a Tee only for half turns), else a path.
    Ptr rotated(double degrees, double cx, double cy) const override;
    // The corner radius and the rotation are not scaled.
    Ptr scaled(double factor, double cx, double cy) const override;
    Ptr scaledXY(double sx, double sy, double cx, double cy) const override;
    Ptr mirrored(bool horizontal) const override;
    Ptr withoutTabs() const override;
    Ptr withTabs(const std::vector<Tab>& tabs) const override;
    // Stretch one side about the centre; the current side must not be 0.
    Ptr scaledToWidth(double width) const override;
    Ptr scaledToHeight(double height) const override;
    // The parameter sides, not the bounding box.
    double width() const override;
    double height() const override;

private:
    void build(const Point2d& centre);
    // The image under a transform without off-diagonal terms: a rectangle where its parameters can
    // hold it, else a path.
    Ptr scaledCorners(const QTransform& t) const;

    Point2d m_corner1;
    Point2d m_corner2;
    // The outline's half sides, kept as given rather than taken back from the corners.
    double m_halfWidth = 0.0;
    double m_halfHeight = 0.0;
    double m_rotation = 0.0;
    double m_radius = 0.0;
    std::int32_t m_cornerType = Square;
};
