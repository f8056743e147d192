#pragma once
// The plain answer the sweep must match: every segment pair of two different contours through
// the same crossing routine, O(n²). The benchmark measures the sweep against it too.

#include "poly/poly.h"

#include <cstdint>
#include <vector>

namespace crossref {

struct TaggedSegment
{
    vx::Segment2d segment;
    std::int32_t contour;
};

// Segments as the sweep takes them: closed contours first, each with its closing segment.
inline std::vector<TaggedSegment> Segments(const std::vector<vx::Contour>& open,
                                           const std::vector<vx::Contour>& closed)
{
    std::vector<TaggedSegment> out;
    std::int32_t id = 0;
    for (const vx::Contour& c : closed) {
        for (std::size_t p = 0; c.Size() > 1 && p < c.Size(); ++p)
            out.push_back({c.segment(p), id});
        ++id;
    }
    for (const vx::Contour& c : open) {
        for (std::size_t p = 0; p + 1 < c.Size(); ++p)
            out.push_back({c.segment(p), id});
        ++id;
    }
    return out;
}

inline bool IsPoint(const vx::Segment2d& s)
{
    return s.begin.IsIdentical(s.end);
}

inline std::vector<Point2d> BruteForceCrossings(const std::vector<TaggedSegment>& segments)
{
    std::vector<Point2d> out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (std::size_t j = i + 1; j < segments.size(); ++j) {
            if (segments[i].contour == segments[j].contour || IsPoint(segments[i].segment) ||
                IsPoint(segments[j].segment))
                continue;
            Point2d a, b;
            const int n = vx::SegmentCrossing(segments[i].segment, segments[j].segment, a, b);
            if (n >= 1)
                out.push_back(a);
            if (n == 2)
                out.push_back(b);
        }
    }
    return out;
}

} // namespace crossref
