#pragma once
// Outlines of the design, or a texture grid, turned into reliefs of the composite's size. Each
// operation takes the relief document whose grid frame sizes and places the result and returns a
// new grid; cells outside the outlines are empty. They run on the calling thread and use its
// tessellator.

#include "geom/Transform.h"
#include "geom/polyline/Polyline2d.h"
#include "relief/ReliefDoc.h"
#include "relief/relief2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace art {

// "Round", "Angle", "Flat"
enum ShapeType : std::int32_t
{
    ShapeRound = 0,
    ShapeAngle = 1,
    ShapeFlat = 2,
};

// "None", "Limit Height", "Scale Height"
enum HeightLimit : std::int32_t
{
    HeightLimitNone = 0,
    HeightLimitLimit = 1,
    HeightLimitScale = 2,
};

// Limit: cells above height come down to it. Scale: positive cells scaled so that the highest is
// height. Any other value: nothing.
void applyHeightLimit(relief& grid, HeightLimit limit, double height);
// When the highest cell is above 0, every cell above 0 × height / highest.
void scaleToHeight(relief& grid, double height);
void clampToHeight(relief& grid, double height);

namespace operations {

using Outlines = std::vector<CPolyline2d>;

// Angle for type 1, flat for type 2, round for any other type; height is the limit height of
// the angle and round shapes and the flat shape's height.
std::shared_ptr<relief> shape(const Doc& doc, std::int32_t type, const Outlines& outlines, HeightLimit limit,
                              double angle, double height);
// Rises from the outline inwards as an arc meeting the outline at the angle (degrees).
std::shared_ptr<relief> shapeRound(const Doc& doc, const Outlines& outlines, HeightLimit limit, double angle,
                                   double limitHeight);
// A chamfer rising at the angle from the outline inwards; the border rows and columns stay empty.
std::shared_ptr<relief> shapeAngle(const Doc& doc, const Outlines& outlines, double angle, HeightLimit limit,
                                   double limitHeight);
std::shared_ptr<relief> shapeFlat(const Doc& doc, const Outlines& outlines, double height);
// 1 inside, empty outside.
std::shared_ptr<relief> rasterize(const Doc& doc, const Outlines& outlines);
// The texture, placed by a matrix from texture cells to composite cells, sampled bilinearly inside
// the outlines (everywhere without outlines) and taken × scale + offset. Samples that touch an
// empty texture cell, fall off an untiled texture or come out negative are empty.
std::shared_ptr<relief> applyTexture(const Doc& doc, const Outlines& outlines,
                                     const std::shared_ptr<relief>& texture, const mat3& placement, bool tile,
                                     double scale, double offset);

} // namespace operations
} // namespace art
