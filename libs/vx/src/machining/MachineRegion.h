#pragma once
// The area a 3D machining operation may cut: outer boundaries and islands as single-precision
// polylines in the XY plane. A point is inside when its winding numbers over all of them sum
// above zero, so with outers counter-clockwise and islands clockwise an island cuts a hole and
// overlapping outers stay inside.
#include "geom/Bounds.h"
#include "geom/polyline/Polylinef.h"
#include <memory>
#include <string>
#include <vector>

namespace MachineRegion {

class Polylines
{
public:
    Polylines() = default;
    // The list constructors turn outers counter-clockwise and islands clockwise.
    Polylines(const std::vector<CPolylinef>& outerList, const std::vector<CPolylinef>& islandList);
    explicit Polylines(const std::vector<CPolylinef>& outerList);

    static std::shared_ptr<Polylines> Create(std::vector<CPolylinef> outerList,
                                             std::vector<CPolylinef> islandList);

    bool Contains(const Point& p) const;
    bool HasOuter() const { return !outer.empty(); }
    vx::Bounds GetBounds() const;
    void Translate(const Point& offset);
    void Clear();
    std::string Name() const { return "Polyline Region"; }

    std::vector<CPolylinef> outer;
    std::vector<CPolylinef> islands;

private:
    void Normalise();
};

} // namespace MachineRegion
