/*
 * Cuts a polyline into arcs and straight stretches and hands them to the linker as one pass.
 * FindArcs picks the arcs by point index within the limits from Params; AddArcPath fills the gaps
 * between them with straight stretches, turns each stretch into moves in path order and passes the
 * list on with the polyline's own end points. With fitting switched off, AddPath bypasses all of
 * this. The fitter keeps nothing from one path to the next.
 */
#include "mops/ArcFitter.h"

#include "geom/polyline/Polyline.h"
#include "machining/TuningValues.h"
#include "mops/MopsTuning.h"
#include "mops/PathLinker.h"

#include <algorithm>
#include <memory>

namespace {

// Between arcs the first point of a straight stretch is the last point of the arc before it.
struct Stretch
{
    bool arc = false;
    std::int64_t first = 0;
    std::int64_t last = 0;
    ArcFitResult fit;
};

// A polyline point off the arc's start by more than this gets a feed move to the start first.
constexpr double kOnStart = 1e-8;

} // namespace

ArcFitter::ArcFitter(PathLinker* linker, double tolerance, double arcTolerance, double epsilon, double scale)
    : m_tolerance(tolerance), m_arcTolerance(arcTolerance), m_epsilon(epsilon), m_scale(scale),
      m_linker(linker)
{}

ArcFitParams ArcFitter::Params() const
{
    // Radius and length limits grow with the scale, so doubling it doubles all three; the point
    // count, sweep and Z limits do not. m_tolerance plays no part here.
    ArcFitParams p;
    p.tolerance = m_arcTolerance;
    p.minPoints = vx::GetArcFitMinPoints();
    p.minRadius = vx::GetArcFitMinRadiusFactor() * m_scale;
    p.maxRadius = vx::GetArcFitMaxRadiusFactor() * m_scale;
    p.minLength = mops_tuning::kMinArcLengthFactor * m_scale;
    p.minSweepDegrees = vx::GetArcFitAngle();
    p.zTolerance = m_epsilon;
    return p;
}

void ArcFitter::AddPath(const CPolyline& path)
{
    if (m_enabled)
        AddArcPath(path);
    else
        m_linker->AddPass(path);
}

std::vector<ArcFitResult> ArcFitter::FindArcs(const CPolyline& path) const
{
    std::vector<ArcFitResult> arcs;
    if (path.Size() < 2)
        return arcs;
    const ArcFitParams params = Params();
    const std::int64_t window = params.minPoints;
    ArcFitResult found;
    bool have = FindNextArcXY(params, path, 0, found);
    while (have) {
        // A later start within the window may cover more points, or as many more closely.
        ArcFitResult best = found;
        // The window is set by the first arc found and stays put when best changes. With minPoints
        // 5 and a first arc over 10..20, starts 11 to 15 are tried; an arc over 13..25 spans 12
        // instead of 10 and wins.
        const std::int64_t limit = std::min(best.firstIndex + window, best.lastIndex);
        for (std::int64_t j = best.firstIndex + 1; j <= limit; ++j) {
            ArcFitResult other;
            if (!FindNextArcXY(params, path, j, other))
                continue;
            if (other.firstIndex > limit)
                break;
            const std::int64_t span = other.lastIndex - other.firstIndex,
                               bestSpan = best.lastIndex - best.firstIndex;
            if (span > bestSpan || (span == bestSpan && other.rms < best.rms))
                best = other;
        }
        arcs.push_back(best);
        // Searching from the last point of the chosen arc lets the next arc share that point.
        have = FindNextArcXY(params, path, best.lastIndex, found);
    }
    return arcs;
}

void ArcFitter::AddArcPath(const CPolyline& path)
{
    if (path.Size() < 2)
        return;
    const std::vector<ArcFitResult> arcs = FindArcs(path);
    std::vector<Stretch> stretches;
    std::int64_t m = 0;
    for (const ArcFitResult& arc : arcs) {
        if (m != arc.firstIndex)
            stretches.push_back(Stretch{false, m, arc.firstIndex, {}});
        stretches.push_back(Stretch{true, arc.firstIndex, arc.lastIndex, arc});
        m = arc.lastIndex;
    }
    const auto last = std::int64_t(path.Size()) - 1;
    // For 30 points with one arc over 10..20 the stretches are 0..10, the arc and 21..29: the tail
    // leaves out the arc's last point, and an arc reaching point 29 has no tail.
    if (arcs.empty())
        stretches.push_back(Stretch{false, 0, last, {}});
    else if (arcs.back().lastIndex < last)
        stretches.push_back(Stretch{false, arcs.back().lastIndex + 1, last, {}});

    MoveList moves;
    for (const Stretch& s : stretches) {
        if (!s.arc) {
            CPolyline straight;
            for (std::int64_t i = s.first; i <= s.last; ++i)
                straight.AddPoint(path[std::size_t(i)]);
            straight.Simplify(vx::GetPathSimplifyFactor() * m_tolerance);
            if (straight.Size() > 0)
                moves.push_back(std::make_shared<CMultiLinearMove>(straight));
            continue;
        }
        // The arc is written flat, at the height of its first path point; Params limits how far Z
        // may vary along it.
        const Point& at = path[std::size_t(s.fit.firstIndex)];
        const double z = at.z;
        const Point centre(s.fit.centre.x, s.fit.centre.y, z);
        const Point start(s.fit.start.x, s.fit.start.y, z);
        const Point end(s.fit.end.x, s.fit.end.y, z);
        if (start.Distance2D(at) > kOnStart)
            moves.push_back(std::make_shared<CMultiLinearMove>(Pointf(start)));
        if (start.Distance2D(end) < m_arcTolerance) {
            // A whole circle: one arc cannot tell its sweep, two halves can.
            const Point opposite(2.0 * centre.x - start.x, 2.0 * centre.y - start.y, z);
            // With centre (10, 0) and start (15, 0) the opposite point is (5, 0). The second half
            // stops at the fitted end, which may differ slightly from the start.
            moves.push_back(
                std::make_shared<CArcMoveXY>(Pointf(centre), Pointf(start), Pointf(opposite), s.fit.ccw));
            moves.push_back(
                std::make_shared<CArcMoveXY>(Pointf(centre), Pointf(opposite), Pointf(end), s.fit.ccw));
        } else {
            moves.push_back(
                std::make_shared<CArcMoveXY>(Pointf(centre), Pointf(start), Pointf(end), s.fit.ccw));
        }
    }
    if (!moves.empty())
        m_linker->AddPass(moves.cbegin(), moves.cend(), path.Front(), path.Back());
}
