/*
 * Adds moves to an open block, hands that block over to the shared list once it is full, and reads
 * the pieces back as whole polylines. The two adding calls keep the point count and the last end
 * up to date, which lets a line cross into a new block. Snapshots and the counting calls read the
 * same blocks.
 */
#include "simulation/render/StripList.h"

namespace sim {

void StripList::startLine(const Point& from, const Point& to)
{
    CPolyline line;
    line.AddPoint(from);
    line.AddPoint(to);
    m_open.lines.push_back(std::move(line));
    m_openPoints += 2;
    m_hasLine = true;
    m_last = to;
    freezeIfFull();
}

void StripList::extendLine(const Point& p)
{
    if (!m_hasLine) {
        CPolyline line;
        line.AddPoint(p);
        m_open.lines.push_back(std::move(line));
        m_openPoints += 1;
    } else if (m_open.lines.empty()) {
        // The line goes on from the block just frozen.
        CPolyline line;
        line.AddPoint(m_last);
        line.AddPoint(p);
        m_open.lines.push_back(std::move(line));
        m_open.continues = true;
        m_openPoints += 2;
    } else {
        m_open.lines.back().AddPoint(p);
        m_openPoints += 1;
    }
    m_hasLine = true;
    m_last = p;
    freezeIfFull();
}

void StripList::freezeIfFull()
{
    // Checked after the whole step is added, so a block can end one point over: 4095 points and a
    // new line make 4097.
    if (m_openPoints < kBlockPoints)
        return;
    m_blocks.push_back(std::make_shared<const Block>(std::move(m_open)));
    // The move leaves the flag `continues` as it was; a fresh block resets it.
    m_open = Block();
    m_openPoints = 0;
}

void StripList::clear()
{
    m_blocks.clear();
    m_open = Block();
    m_openPoints = 0;
    // Otherwise the next extendLine would join its point to the old m_last.
    m_hasLine = false;
}

std::shared_ptr<const StripList> StripList::snapshot() const
{
    auto copy = std::make_shared<StripList>();
    // Room for the open block's copy, so adding it does not reallocate.
    copy->m_blocks.reserve(m_blocks.size() + 1);
    copy->m_blocks = m_blocks;
    copy->m_fullBlocks = static_cast<long>(m_blocks.size());
    if (!m_open.lines.empty())
        copy->m_blocks.push_back(std::make_shared<const Block>(m_open));
    copy->m_hasLine = m_hasLine;
    copy->m_last = m_last;
    return copy;
}

std::size_t StripList::lineCount() const
{
    std::size_t n = 0;
    auto count = [&n](const Block& b) {
        n += b.lines.size();
        // A line of 5000 points lies in blocks of 4096 and 905 points; it counts as 1 + 1 - 1 = 1.
        if (b.continues && !b.lines.empty())
            --n;
    };
    for (const auto& b : m_blocks)
        count(*b);
    count(m_open);
    return n;
}

std::size_t StripList::pointCount() const
{
    std::size_t n = 0;
    for (const auto& b : m_blocks)
        for (const auto& l : b->lines)
            n += l.Size();
    for (const auto& l : m_open.lines)
        n += l.Size();
    return n;
}

std::vector<CPolyline> StripList::lines() const
{
    std::vector<CPolyline> out;
    auto add = [&out](const Block& b) {
        for (std::size_t i = 0; i < b.lines.size(); ++i) {
            if (i == 0 && b.continues && !out.empty()) {
                const auto& points = b.lines[0].GetPoints();
                // Starts at 1 because point 0 repeats the end of the piece before.
                for (std::size_t k = 1; k < points.size(); ++k)
                    out.back().AddPoint(points[k]);
                continue;
            }
            out.push_back(b.lines[i]);
        }
    };
    for (const auto& b : m_blocks)
        add(*b);
    add(m_open);
    return out;
}

} // namespace sim
