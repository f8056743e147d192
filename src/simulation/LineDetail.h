#pragma once
// Coarser copies of a set of line strips, for a view that shows them smaller than their detail.
// At a tolerance t a vertex closer than t to the last one kept is left out (a strip's last vertex
// always stays), and a strip that starts closer than t to the end of the strip before goes on from
// it. What is drawn then lies within t of the lines and the lines within t of it: at t below a
// pixel the picture stays, while a V-carve of moves far shorter than a pixel, each a strip of its
// own, shrinks to a few strips of about one vertex a pixel.
//
// The levels are tried on a ladder of powers of two and kept only where they halve the vertices
// of the last level kept, so the indices of all levels together take fewer bytes than the packed
// vertices they point into. Built once per piece of lines, on any thread; holds no GL resources.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class LineDetail
{
public:
    // Indices are 16-bit: a piece with more vertices keeps no levels and draws whole.
    static constexpr int kMaxVertices = 65536;

    struct Level
    {
        double tolerance = 0;
        // Each strip as its first index in indices() and its number of indices.
        std::vector<int> firsts;
        std::vector<int> counts;
        int indexCount = 0;
    };

    LineDetail() = default;
    // xyz: three floats a vertex; the strips as first vertex and count, each of two or more;
    // extent: the diagonal of the vertices' box (levels up to it are tried; more costs only time).
    LineDetail(const float* xyz, int vertexCount, const std::vector<int>& firsts,
               const std::vector<int>& counts, double extent);

    // One level at tolerance t, its indices appended to indices.
    static Level thin(const float* xyz, const std::vector<int>& firsts, const std::vector<int>& counts,
                      double tolerance, std::vector<std::uint16_t>& indices);

    // The coarsest level whose tolerance is at most the given one; null where the strips
    // themselves are the level to draw.
    const Level* levelFor(double tolerance) const;
    const std::vector<Level>& levels() const { return m_levels; }
    const std::vector<std::uint16_t>& indices() const { return m_indices; }
    std::size_t clientBytes() const;

private:
    std::vector<Level> m_levels;
    std::vector<std::uint16_t> m_indices;
};

} // namespace sim
