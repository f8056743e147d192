/*
 * Groups holes by diameter and tidies the groups. ClusterHoles alternates two steps: it moves each
 * group to the mean of its holes, or to a drawn diameter if it is empty, then clears the groups
 * and deals the holes out again to the nearest one. Spread measures how well the previous deal
 * fits. The other functions work on existing groups, merging holes that nearly coincide, rounding
 * diameters and sorting.
 */
#include "mops/DiameterGroup.h"

#include "base/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// The restarts are drawn from this many evenly spaced diameters across the holes' range.
constexpr std::uint32_t kRestartSteps = 1000;
// Movement below this share of the diameter range ends the rounds.
constexpr double kSettled = 1e-8;
constexpr std::uint32_t kRestartSeed = 5489u;

double Spread(const DiameterGroupList& groups)
{
    double spread = 0.0;
    for (const diameter_group& g : groups)
        spread = std::max(spread, g.MaxDeviation());
    return spread;
}

} // namespace

void diameter_group::MergeNear(double distance)
{
    // The earlier hole keeps its centre, so merging does not chain: with distance 1 and centres at
    // 0, 1 and 2 on a line, the first absorbs the second but not the third.
    for (std::size_t i = 0; i < holes.size(); ++i) {
        std::size_t j = i + 1;
        while (j < holes.size()) {
            if (holes[i].p.Distance(holes[j].p) <= distance) {
                hole& kept = holes[i];
                const hole& gone = holes[j];
                // Both heights of the dropped hole enter each bound, so they may come in either
                // order. They are read before the erase, which invalidates gone.
                kept.zmin = std::min({kept.zmin, gone.zmin, gone.zmax});
                kept.zmax = std::max({kept.zmax, gone.zmin, gone.zmax});
                holes.erase(holes.begin() + std::ptrdiff_t(j));
            } else {
                ++j;
            }
        }
    }
}

double diameter_group::MeanDiameter() const
{
    if (holes.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (const hole& h : holes)
        sum += h.diameter;
    return sum / double(holes.size());
}

double diameter_group::MaxDeviation() const
{
    double deviation = 0.0;
    for (const hole& h : holes)
        deviation = std::max(deviation, std::fabs(h.diameter - diameter));
    return deviation;
}

void diameter_group::RoundDiameter(int decimals)
{
    diameter = vx::Round(diameter, decimals);
    // The holes' own diameters are lost here, so MaxDeviation is 0 afterwards.
    for (hole& h : holes)
        h.diameter = diameter;
}

void RoundGroupDiameters(DiameterGroupList& groups, int decimals)
{
    for (diameter_group& g : groups)
        g.RoundDiameter(decimals);
}

void SortGroups(DiameterGroupList& groups)
{
    std::sort(groups.begin(), groups.end(),
              [](const diameter_group& a, const diameter_group& b) { return a.diameter < b.diameter; });
}

void SortGroupsDescending(DiameterGroupList& groups)
{
    SortGroups(groups);
    std::reverse(groups.begin(), groups.end());
}

double ClusterHoles(const std::vector<hole>& holes, int groupCount, DiameterGroupList& groups,
                    bool enabledOnly, int passes)
{
    if (holes.empty() || groupCount < 1)
        return 0.0;
    double lo = holes.front().diameter, hi = lo;
    for (const hole& h : holes) {
        lo = std::min(lo, h.diameter);
        hi = std::max(hi, h.diameter);
    }
    const double range = hi - lo;
    const double eps = kSettled * range;

    groups.assign(std::size_t(groupCount), diameter_group());
    std::mt19937 restarts(kRestartSeed);
    double spread = 0.0;
    const int rounds = std::max(passes, 1);
    for (int pass = 0; pass < rounds; ++pass) {
        // Taken before the diameters move, so it measures the holes against the diameters they
        // were dealt by; the first round sees empty groups and gets 0.
        spread = Spread(groups);
        double movement = 0.0;
        for (diameter_group& g : groups) {
            if (g.holes.empty()) {
                const std::uint32_t step = std::uint32_t(restarts() % kRestartSteps);
                // Step 0 gives lo and step 999 gives hi: for holes from 5 to 8 the draw covers 5
                // to 8 with both ends included.
                g.diameter = double(step) * range / double(kRestartSteps - 1) + lo;
                // A restart adds its whole diameter, not its change: a round that restarts a
                // group of positive diameter never ends the search.
                movement += g.diameter;
            } else {
                const double mean = g.MeanDiameter();
                movement += std::fabs(mean - g.diameter);
                g.diameter = mean;
            }
        }
        // Returning before the groups are cleared leaves them filled from the previous round.
        if (movement < eps)
            return spread;
        for (diameter_group& g : groups)
            g.holes.clear();
        for (const hole& h : holes) {
            if (enabledOnly && !h.emabled)
                continue;
            // A tie goes to the group with the lower index; of two groups at the same diameter the
            // later gets nothing and is restarted if another round follows.
            std::size_t nearest = 0;
            double best = std::fabs(h.diameter - groups[0].diameter);
            for (std::size_t k = 1; k < groups.size(); ++k) {
                const double d = std::fabs(h.diameter - groups[k].diameter);
                if (d < best) {
                    best = d;
                    nearest = k;
                }
            }
            groups[nearest].holes.push_back(h);
        }
    }
    return spread;
}
