#pragma once
// A user path that an operation follows: its points, the id of the design element it came from,
// and on which side its offsets lie.

#include "geom/Primitives.h"
#include "geom/polyline/Polylinef.h"

#include <string>
#include <vector>

namespace vx {
class json_value;
}

class PathReference
{
public:
    PathReference() = default;
    explicit PathReference(const std::vector<Pointf>& path) : points(path) {}
    PathReference(const PathReference&) = default;
    PathReference& operator=(const PathReference&) = default;

    // Replaces offsets by the path, taken as closed, offset by distance: a positive distance moves
    // inward, the other way when flip is set. A path that vanishes leaves no offset.
    void Offset(double distance);

    // {"path": [{"x","y","z"}...], "uuid", "flip"}.
    vx::json_value WriteJson() const;
    // True only when all three keys were read ("flip" may be a number); what was read is kept.
    bool ReadJson(const vx::json_value& in);

    std::vector<Pointf> points;
    std::vector<CPolylinef> offsets;
    std::string uuid;
    bool flip = false;
};
