#pragma once
// The block of material a machine job cuts. Stocks are immutable: every change gives a new stock,
// held as a shared pointer to a const CStock.

#include "base/dimension.h"
#include "base/serial/json_value.h"
#include "geom/Bounds.h"
#include "geom/Plane.h"
#include "geom/Primitives.h"

#include <memory>
#include <string>
#include <vector>

namespace vx {
class Transform3d;
}

class CStock
{
public:
    virtual ~CStock() = default;

    // The box of the stock's triangles taken into the frame.
    virtual vx::Bounds GetBounds(const vx::Transform3d& frame) const = 0;
    virtual vx::Bounds GetBounds() const = 0;
    virtual std::shared_ptr<const CStock> Translated(const Point& offset) const = 0;
    virtual std::shared_ptr<const CStock> ScaledAboutCenter(double sx, double sy, double sz) const = 0;
    virtual std::shared_ptr<const CStock> Scaled(double sx, double sy, double sz) const = 0;
    virtual std::shared_ptr<const CStock> WithBounds(const vx::Bounds& box) const = 0;
    virtual std::shared_ptr<const CStock> CenteredOn(const vx::Bounds& box) const = 0;
    // Returns an equal stock: what placement it should make is not decided yet.
    virtual std::shared_ptr<const CStock> PlacedAt(const vx::Bounds& box, double value) const = 0;
    // "STOCK/BLOCK, ..." with the size and the frame origin's offset from the lower corner.
    virtual std::string Description(const vx::Transform3d& frame, Dimension::Unit from,
                                    Dimension::Unit to) const = 0;
    // No stock implements this form; it throws vx::Exception.
    virtual std::string Description() const = 0;
    // True when every corner, taken into the frame, lies strictly below z.
    virtual bool IsBelow(const vx::Transform3d& frame, double z) const = 0;
    // unit 0 inch (corners written times 25.4), 1 millimetre.
    virtual vx::json_value WriteJson(int unit) const = 0;
    virtual bool IsEqual(const std::shared_ptr<const CStock>& other) const = 0;
    // The surface as triangles taken into the frame, outward normals; none for a flat block.
    virtual std::vector<CFace> GetTriangles(const vx::Transform3d& frame) const = 0;

protected:
    CStock() = default;
    CStock(const CStock&) = default;
    CStock& operator=(const CStock&) = default;
};

class CRectStock : public CStock
{
public:
    // The box spanned by the two points.
    CRectStock(const Point& a, const Point& b);
    // Corners (0, 0, 0) unless the box is valid on every axis; `valid` tells which.
    explicit CRectStock(const vx::Bounds& box, bool* valid = nullptr);
    CRectStock(const CRectStock& source) = default;

    static std::shared_ptr<const CStock> Make(const Point& a, const Point& b);
    // The block a job starts with.
    static std::shared_ptr<const CStock> MakeDefault();

    Point GetCenter() const { return (min + max) / 2.0; }
    void SetCenter(const Point& centre);
    double GetWidth() const { return max.x - min.x; }
    double GetDepth() const { return max.y - min.y; }
    double GetHeight() const { return max.z - min.z; }
    void Normalize();
    // The top within the XY extent (edges included), the bottom elsewhere.
    double HeightAt(double x, double y) const;

    vx::Bounds GetBounds(const vx::Transform3d& frame) const override;
    vx::Bounds GetBounds() const override;
    std::shared_ptr<const CStock> Translated(const Point& offset) const override;
    std::shared_ptr<const CStock> ScaledAboutCenter(double sx, double sy, double sz) const override;
    std::shared_ptr<const CStock> Scaled(double sx, double sy, double sz) const override;
    std::shared_ptr<const CStock> WithBounds(const vx::Bounds& box) const override;
    std::shared_ptr<const CStock> CenteredOn(const vx::Bounds& box) const override;
    std::shared_ptr<const CStock> PlacedAt(const vx::Bounds& box, double value) const override;
    std::string Description(const vx::Transform3d& frame, Dimension::Unit from,
                            Dimension::Unit to) const override;
    std::string Description() const override;
    bool IsBelow(const vx::Transform3d& frame, double z) const override;
    vx::json_value WriteJson(int unit) const override;
    bool IsEqual(const std::shared_ptr<const CStock>& other) const override;
    std::vector<CFace> GetTriangles(const vx::Transform3d& frame) const override;

    Point min;
    Point max;
};

// Flank geometry of a cutter of radius r whose flank leans at the angle (degrees, valid in
// [0, 90); 0 outside).
double FlankRunAtHeight(double r, double angle, double h);
double FlankHeightAtRun(double r, double angle, double x);
double RunForRise(double a, double angle, double c);
double RiseForRun(double a, double angle, double c);
