/*
 * Builds coarser versions of a set of line strips as index lists over the same vertices, so that a
 * view can draw fewer points. The constructor runs thin with tolerances that double each time and
 * stores a result only when it saves enough; levelFor then picks among the stored ones. All levels
 * share one index array.
 */
#include "simulation/LineDetail.h"

#include <cmath>

namespace sim {

namespace {

// The ladder's finest rung, in millimetres: finer than any move a job draws.
constexpr int kFinestExponent = -10;

double distance2(const float* xyz, int a, int b)
{
    // Widening to double before subtracting keeps small differences between large coordinates.
    const double dx = double(xyz[3 * a]) - xyz[3 * b];
    const double dy = double(xyz[3 * a + 1]) - xyz[3 * b + 1];
    const double dz = double(xyz[3 * a + 2]) - xyz[3 * b + 2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

LineDetail::Level LineDetail::thin(const float* xyz, const std::vector<int>& firsts,
                                   const std::vector<int>& counts, double tolerance,
                                   std::vector<std::uint16_t>& indices)
{
    Level level;
    level.tolerance = tolerance;
    const double t2 = tolerance * tolerance;
    const std::size_t start = indices.size();
    // Strip starts count from this call's first index. With tolerance 1 and points at x = 0, 0.4,
    // 0.9, 1.5 and 1.8, the kept ones are 0, 1.5 and the end 1.8.
    int stripStart = -1;
    int kept = -1;
    // The last vertex passed over since the last kept: a strip ends on it.
    int skipped = -1;
    int previousEnd = -1;
    auto keep = [&](int v) {
        indices.push_back(static_cast<std::uint16_t>(v));
        kept = v;
        skipped = -1;
    };
    auto close = [&] {
        if (stripStart < 0)
            return;
        if (skipped >= 0)
            keep(skipped);
        level.firsts.push_back(stripStart);
        level.counts.push_back(static_cast<int>(indices.size() - start) - stripStart);
        stripStart = -1;
    };
    for (std::size_t s = 0; s < firsts.size(); ++s) {
        const int first = firsts[s];
        const int end = first + counts[s];
        int v = first;
        // A gap below the tolerance is drawn over: the strip goes on from the one before.
        if (stripStart < 0 || distance2(xyz, previousEnd, first) >= t2) {
            close();
            stripStart = static_cast<int>(indices.size() - start);
            keep(first);
            ++v;
        }
        for (; v < end; ++v) {
            // Distance is measured from the last kept vertex, so many tiny moves add up until one
            // is kept.
            if (distance2(xyz, kept, v) < t2)
                skipped = v;
            else
                keep(v);
        }
        previousEnd = end - 1;
    }
    close();
    level.indexCount = static_cast<int>(indices.size() - start);
    return level;
}

LineDetail::LineDetail(const float* xyz, int vertexCount, const std::vector<int>& firsts,
                       const std::vector<int>& counts, double extent)
{
    // Indices are 16-bit, which bounds the vertex count; without levels, levelFor returns null.
    if (vertexCount < 3 || vertexCount > kMaxVertices)
        return;
    // Beyond the extent every strip is down to its ends: no coarser level can gain.
    int kept = vertexCount;
    std::vector<std::uint16_t> scratch;
    // Tolerances start at 1/1024; for an extent of 100 the last is 128.
    for (int e = kFinestExponent; std::ldexp(1.0, e - 1) <= extent; ++e) {
        const double tolerance = std::ldexp(1.0, e);
        scratch.clear();
        Level level = thin(xyz, firsts, counts, tolerance, scratch);
        // Each stored level has at most half the indices of the one before, so together they stay
        // below the vertex count.
        if (level.indexCount * 2 > kept)
            continue;
        const int offset = static_cast<int>(m_indices.size());
        for (int& f : level.firsts)
            f += offset;
        m_indices.insert(m_indices.end(), scratch.begin(), scratch.end());
        kept = level.indexCount;
        m_levels.push_back(std::move(level));
    }
    m_indices.shrink_to_fit();
}

const LineDetail::Level* LineDetail::levelFor(double tolerance) const
{
    const Level* found = nullptr;
    for (const Level& level : m_levels) {
        // Levels are stored finest first, so the search can stop here. Null means even the finest
        // is too coarse.
        if (level.tolerance > tolerance)
            break;
        found = &level;
    }
    return found;
}

std::size_t LineDetail::clientBytes() const
{
    // Capacity, not size, is the memory really held.
    std::size_t bytes = m_indices.capacity() * sizeof(std::uint16_t);
    for (const Level& level : m_levels)
        bytes += (level.firsts.capacity() + level.counts.capacity()) * sizeof(int);
    return bytes;
}

} // namespace sim
