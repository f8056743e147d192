#pragma once
// One candidate (an order and a rotation per part) placed bottom-left over the fit polygons,
// preferring holes of parts already placed, and scored.

#include "nesting/NestModel.h"
#include "nesting/NfpCache.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vx {
struct kill_flag_t;
}

namespace micronest {

// What a placement looked at, for measuring.
struct PlacementStats
{
    std::int64_t candidates = 0; // positions gathered, over all parts
    std::int64_t judged = 0;     // of those, tested against the fit polygons
};

// How a placement is stopped and measured.
struct PlacementWatch
{
    PlacementWatch(const vx::kill_flag_t* stopFlag = nullptr, std::function<bool()> expiredTime = {},
                   PlacementStats* statsOut = nullptr, bool boundedSearch = true)
        : stop(stopFlag), expired(std::move(expiredTime)), stats(statsOut), bounded(boundedSearch)
    {}

    // Cancel: once set the placement ends within one part's work, and it says it was stopped.
    const vx::kill_flag_t* stop = nullptr;
    // The run's time, asked before each part: once it answers true the placement ends there, and
    // says the time was up; the parts placed so far stand.
    std::function<bool()> expired;
    PlacementStats* stats = nullptr;
    // Parts only take room, so a shape in a turn is placed no lower than where the last part of it
    // went; false looks at every placed part and every candidate all the same, as a check.
    bool bounded = true;
};

// Reads only its inputs; the cache is the one shared object it changes. The bin path is accepted
// but not read: inner-fit polygons come from the cache.
PlacementSolution placeParts(const std::vector<std::int32_t>& order,
                             const std::vector<std::int32_t>& rotations, const std::vector<Path64>& partPaths,
                             const std::vector<std::vector<Path64>>& holePaths, const Path64& binPath,
                             NfpCache& cache, std::int32_t rotationCount, bool edgeCandidates,
                             bool allowHoles, const PlacementWatch& watch = {});

// How a candidate position fares against the fit polygons.
enum class CandidateClass
{
    Rejected,
    Normal,
    InHole
};

// The lowest, then leftmost, candidate in a hole when there is one, else the lowest, then
// leftmost, normal one; among equal places the earliest in the list. Judges in that order and
// stops as soon as the answer is known.
std::optional<Point64> chooseCandidate(const std::vector<Point64>& candidates,
                                       const std::function<CandidateClass(const Point64&)>& judge,
                                       bool allowHoles);

// The document transform of a placed part: the turn by r of n turns about its centre (mm), then
// the move of the centre to the position (thousandths).
std::array<double, 9> partTransform(std::int32_t rotation, std::int32_t rotations, const Point64& position,
                                    const Point2d& centre);

// The path turned by r of n turns (as turnPath, and so as the cache turns outlines), then moved
// by (x, y).
Path64 placePath(const Path64& path, std::int32_t rotation, std::int32_t rotations, std::int64_t x,
                 std::int64_t y);
Paths64 translatePaths(const Paths64& paths, const Point64& by);
// Crossings of every edge of p with every edge of q, both closed, appended to out.
void edgeIntersections(const Path64& p, const Path64& q, std::vector<Point64>& out);
// The same crossings (as a set) for two paths that are their boxes (isBoxPath), from the boxes
// alone: an upright side of one meets a level side of the other.
void boxCrossings(const PathBox& p, const PathBox& q, std::vector<Point64>& out);
// The points at a quarter, half and three quarters of every edge (closing edge included).
void edgeQuarterPoints(const Path64& path, std::vector<Point64>& out);
// Outline area less the holes', mm^2.
double netArea(const NestPart& part);
CPolyline2d transformPolyline(const CPolyline2d& polyline, const std::array<double, 9>& m);
// (placed count, net area of the placed parts over the area of the box around them)
std::pair<std::int32_t, float> utilization(const std::vector<NestPart>& records);

} // namespace micronest
