/*
 * Winds outers and islands in opposite directions on construction, so that Contains can add up
 * winding numbers without asking which list a polyline came from. The lists are public and are not
 * wound again after later changes, so whoever edits them must keep the directions.
 */
#include "machining/MachineRegion.h"

namespace MachineRegion {

Polylines::Polylines(const std::vector<CPolylinef>& outerList, const std::vector<CPolylinef>& islandList)
    : outer(outerList), islands(islandList)
{
    Normalise();
}

Polylines::Polylines(const std::vector<CPolylinef>& outerList) : outer(outerList)
{
    Normalise();
}

std::shared_ptr<Polylines> Polylines::Create(std::vector<CPolylinef> outerList,
                                             std::vector<CPolylinef> islandList)
{
    return std::make_shared<Polylines>(outerList, islandList);
}

void Polylines::Normalise()
{
    // Degenerate outers (orientation 0) are reversed too: only a positive one is kept as given.
    for (auto& p : outer)
        if (p.Orientation() <= 0)
            p.Reverse();
    // Unlike an outer, an island of orientation 0 is left as given.
    for (auto& p : islands)
        if (p.Orientation() > 0)
            p.Reverse();
}

// Inside one outer and its island gives 1 - 1 = 0, outside; two overlapping outers and one island
// give 2 - 1 = 1, inside.
bool Polylines::Contains(const Point& p) const
{
    const Pointf q(p);
    int sum = 0;
    for (const auto& o : outer)
        sum += o.ContainsPoint2D(q);
    for (const auto& i : islands)
        sum += i.ContainsPoint2D(q);
    return sum > 0;
}

vx::Bounds Polylines::GetBounds() const
{
    vx::Bounds b;
    for (const auto& o : outer)
        b.Include(o.GetBounds());
    for (const auto& i : islands)
        b.Include(i.GetBounds());
    return b;
}

void Polylines::Translate(const Point& offset)
{
    const Pointf d(offset);
    for (auto& o : outer)
        o.Translate(d);
    for (auto& i : islands)
        i.Translate(d);
}

void Polylines::Clear()
{
    outer.clear();
    islands.clear();
}

} // namespace MachineRegion
