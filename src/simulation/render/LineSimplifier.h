#pragma once
// Fewer segments for lines seen from afar. Consecutive strips whose ends lie within the tolerance
// of each other run on as one chain, and each chain keeps only the vertices it needs to stay within
// the tolerance of every vertex it drops (Douglas-Peucker). Kept vertices are the input's own, so a
// simplified set indexes the same vertex buffer. Every point of the full lines lies within the
// tolerance of the simplified ones; every point of the simplified lines lies within one and a half
// times the tolerance of the full ones (a bridged gap adds half its width).

#include "geom/Bounds.h"

#include <QMatrix4x4>
#include <QSizeF>

#include <cstdint>
#include <vector>

namespace sim {

// VERTICES holds x, y, z per vertex; the strips run from each end to the next (the strip starts of
// VertexDataLineStrips, whose last entry is the vertex count); a strip of one vertex runs on into
// the next, as the full lines draw it. Appends two vertex indices per kept segment to SEGMENTS.
void simplifyLineStrips(const float* vertices, const std::vector<int>& stripEnds, float tolerance,
                        std::vector<std::uint32_t>& segments);

// Screen pixels per scene unit at the point of BOX nearest to the eye, for a viewport of VIEWPORT
// pixels; infinite when the box reaches the eye's plane or lies behind it, or is empty.
float pixelsPerUnit(const QMatrix4x4& projection, const QMatrix4x4& modelView, const QSizeF& viewport,
                    const vx::Bounds& box);

} // namespace sim
