#pragma once
// The records of the nesting engine: its settings, the parts it is given and hands back placed,
// and the outcome of placing one candidate.

#include "nesting/Clipper2Adapter.h"

#include "geom/polyline/Polyline2d.h"

#include <array>
#include <cstdint>
#include <vector>

namespace micronest {

struct NestSettings
{
    double spacing = 8.0;   // mm kept between parts, and between parts and the bin edge
    double tolerance = 0.1; // mm of simplification; 0 or less keeps every point
    std::int32_t rotations = 4;
    std::int32_t populationSize = 10;
    std::int32_t mutationRate = 10; // percent
    bool allowHoles = false;
    bool edgeCandidates = true;
};

struct NestPart
{
    CPolyline2d outline; // closed, mm, document coordinates
    std::vector<CPolyline2d> holes;
    // Row-major 3x3: x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5.
    std::array<double, 9> transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::int64_t index = 0; // the caller's, carried through every copy
    bool placed = false;
};

struct PartPlacement
{
    bool placed = false;
    Point64 position; // where the part's centre goes, in thousandths of a millimetre
};

struct PlacementSolution
{
    std::vector<PartPlacement> placements; // one per part path, by part
    std::int32_t placedCount = 0;
    double fitness = 0.0;
    bool stopped = false; // cancelled before every part was tried: not a score to keep
    bool timeUp = false;  // the time ran out before every part was tried: the parts placed so far stand
};

// The engine's paths for one run: parts grown by half the spacing and centred on their mean
// point, holes and the bin shrunk by it.
struct PreparedPaths
{
    Path64 bin;
    std::vector<Path64> parts;
    std::vector<std::vector<Path64>> holes; // per part, centred on the part's centre
    std::vector<Point2d> centres;           // mm
};

PreparedPaths preparePaths(const CPolyline2d& bin, const std::vector<NestPart>& parts,
                           const NestSettings& settings);

} // namespace micronest
