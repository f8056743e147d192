#pragma once
// Holes grouped by diameter: a one-dimensional k-means over the hole diameters, with the group
// figures, rounding of a group's diameter and the orders of a group list.

#include "mops/Hole.h"

#include <cstdint>
#include <vector>

struct diameter_group
{
    double diameter = 0.1;
    std::vector<hole> holes;

    // Settings the caller keeps with a group; created with these values and copied with the group,
    // never read here.
    struct caller_settings
    {
        int count = 1;
        std::int64_t first = 0;
        std::int64_t second = 0;
        bool on = true;
        bool off = false;
        double low = 0.0;
        double high = 10.0;
        int limit = 5000;
    };
    caller_settings settings;

    // Within the group, a hole whose centre lies within distance of an earlier one is dropped and
    // the earlier hole takes its height range (its profiles are not kept; diameters not compared).
    void MergeNear(double distance);
    // The mean of the holes' diameters; not a number for an empty group.
    double MeanDiameter() const;
    // The largest |hole diameter - group diameter|; 0 for an empty group.
    double MaxDeviation() const;
    // Rounds the group's diameter to decimals (halves away from zero) and gives it to every hole.
    void RoundDiameter(int decimals);
};

using DiameterGroupList = std::vector<diameter_group>;

void RoundGroupDiameters(DiameterGroupList& groups, int decimals);
void SortGroups(DiameterGroupList& groups);
void SortGroupsDescending(DiameterGroupList& groups);

// Replaces groups by groupCount new groups and sorts copies of the holes (only the enabled ones
// when enabledOnly) into them by a k-means over the diameters: at least one and at most passes
// rounds, ending early once the groups stop moving. A group left empty restarts at a diameter drawn
// within the holes' range from a generator of its own, seeded the same on every call, so the
// result never depends on other users of the C library's rand. Returns the spread of the last
// round: the largest |hole diameter - group diameter|. No holes, or a groupCount below 1, gives 0.0
// and leaves groups as they were.
double ClusterHoles(const std::vector<hole>& holes, int groupCount, DiameterGroupList& groups,
                    bool enabledOnly, int passes);
