#pragma once
// The polylines of one kind of simulated move, in order. They are kept in blocks of about
// kBlockPoints points: a full block never changes again and is shared by every later snapshot,
// so a publication copies only the open block however long the run. A polyline that outgrows a
// block goes on in the next one, starting again at its last point, so drawing the pieces draws
// the line.

#include "geom/polyline/Polyline.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace sim {

class StripList
{
public:
    static constexpr std::size_t kBlockPoints = 4096;

    struct Block
    {
        std::vector<CPolyline> lines;
        // The first line continues the last line of the block before.
        bool continues = false;
    };

    // A new polyline from one point to another.
    void startLine(const Point& from, const Point& to);
    // The last polyline goes on to p; with no polyline yet, p starts one.
    void extendLine(const Point& p);
    void clear();

    // An immutable copy sharing every full block.
    std::shared_ptr<const StripList> snapshot() const;

    // Every block in order, the open one last (when it holds anything).
    const std::vector<std::shared_ptr<const Block>>& blocks() const { return m_blocks; }
    const Block& openBlock() const { return m_open; }
    // The leading blocks that never change again; a snapshot's last block may be a copy of the
    // open one, made anew by every snapshot.
    std::size_t fullBlockCount() const
    {
        return m_fullBlocks < 0 ? m_blocks.size() : static_cast<std::size_t>(m_fullBlocks);
    }
    bool empty() const { return m_blocks.empty() && m_open.lines.empty(); }
    // Polylines as added (pieces of one line count once), and the points of all pieces.
    std::size_t lineCount() const;
    std::size_t pointCount() const;
    // The polylines joined back whole.
    std::vector<CPolyline> lines() const;

private:
    void freezeIfFull();

    std::vector<std::shared_ptr<const Block>> m_blocks;
    // Set by a snapshot; below zero every block is full.
    long m_fullBlocks = -1;
    Block m_open;
    std::size_t m_openPoints = 0;
    // The last line's end, carried into the next block when that line goes on there.
    bool m_hasLine = false;
    Point m_last;
};

} // namespace sim
