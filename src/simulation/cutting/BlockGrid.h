#pragma once
// A grid of values kept in square blocks of 32 × 32 cells, where a block whose cells all hold one
// value keeps only that value. Most of a stock is uncut top or flat pocket floor, so its heights
// and marks take a fraction of a dense grid. Not thread-safe.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace sim {

template <typename T> class BlockGrid
{
public:
    static constexpr int kShift = 5;
    static constexpr int kSide = 1 << kShift;
    static constexpr int kCells = kSide * kSide;

    BlockGrid(int width, int height, T value)
        : m_across((std::max(width, 0) + kSide - 1) >> kShift),
          m_down((std::max(height, 0) + kSide - 1) >> kShift),
          m_blocks(static_cast<std::size_t>(m_across) * static_cast<std::size_t>(m_down))
    {
        for (Block& block : m_blocks)
            block.value = value;
    }

    // Cells inside the grid only.
    T get(int x, int y) const
    {
        const Block& block = blockAt(x, y);
        return block.cells ? block.cells[offset(x, y)] : block.value;
    }
    void set(int x, int y, T value)
    {
        Block& block = blockAt(x, y);
        if (!block.cells) {
            if (value == block.value)
                return;
            block.cells.reset(new T[kCells]);
            std::fill_n(block.cells.get(), kCells, block.value);
        }
        block.cells[offset(x, y)] = value;
    }

    // Blocks meeting the cells x0..x1 − 1 by y0..y1 − 1 whose cells came to hold one value give
    // their cells back.
    void compact(int x0, int y0, int x1, int y1)
    {
        const int bx1 = std::min((std::max(x1, 1) - 1) >> kShift, m_across - 1);
        const int by1 = std::min((std::max(y1, 1) - 1) >> kShift, m_down - 1);
        for (int by = std::max(y0, 0) >> kShift; by <= by1; ++by)
            for (int bx = std::max(x0, 0) >> kShift; bx <= bx1; ++bx) {
                Block& block = m_blocks[static_cast<std::size_t>(bx + by * m_across)];
                if (!block.cells)
                    continue;
                const T first = block.cells[0];
                const T* begin = block.cells.get();
                const T* end = begin + kCells;
                if (std::all_of(begin, end, [first](T v) { return v == first; })) {
                    block.value = first;
                    block.cells.reset();
                }
            }
    }

    // Bytes held: one entry per block, and the cells of the blocks that are not uniform.
    std::size_t bytes() const
    {
        std::size_t bytes = m_blocks.capacity() * sizeof(Block);
        for (const Block& block : m_blocks)
            if (block.cells)
                bytes += kCells * sizeof(T);
        return bytes;
    }
    int storedBlocks() const
    {
        return static_cast<int>(std::count_if(m_blocks.begin(), m_blocks.end(),
                                              [](const Block& b) { return b.cells != nullptr; }));
    }

private:
    struct Block
    {
        T value{};
        std::unique_ptr<T[]> cells;
    };

    const Block& blockAt(int x, int y) const
    {
        return m_blocks[static_cast<std::size_t>((x >> kShift) + (y >> kShift) * m_across)];
    }
    Block& blockAt(int x, int y)
    {
        return m_blocks[static_cast<std::size_t>((x >> kShift) + (y >> kShift) * m_across)];
    }
    static std::size_t offset(int x, int y)
    {
        return static_cast<std::size_t>((x & (kSide - 1)) + ((y & (kSide - 1)) << kShift));
    }

    int m_across;
    int m_down;
    std::vector<Block> m_blocks;
};

} // namespace sim
