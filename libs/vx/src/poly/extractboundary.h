#pragma once
// Closed boundary loops of a region given as rows of spans, in row units: the row number is one
// coordinate, the position along the row the other. Outer boundaries come out clockwise and
// holes counter-clockwise when rows point up and positions right.

#include <cstdint>
#include <utility>
#include <vector>

namespace vx {

// One end of a span. Within a sorted row the nodes alternate start, end, start, ...
struct boundary_node
{
    std::int64_t row_index = 0;
    double x = 0;
    boundary_node* next = nullptr;     // successor on the boundary
    boundary_node* row_prev = nullptr; // previous node in the row
    boundary_node* row_next = nullptr; // following node in the row
    std::int64_t loop = 0;
    bool is_end = false;
    bool visited = false;
};

// A loop point: (row, position along the row).
using boundary_point = std::pair<std::int64_t, double>;

class boundary_extractor
{
public:
    using node_list = std::vector<boundary_node>;

    explicit boundary_extractor(std::size_t rowCount);
    // Nodes point at each other inside the rows, so a copy would point into the original.
    boundary_extractor(const boundary_extractor&) = delete;
    boundary_extractor& operator=(const boundary_extractor&) = delete;
    boundary_extractor(boundary_extractor&&) = default;
    boundary_extractor& operator=(boundary_extractor&&) = default;

    void AddSpan(std::size_t row, double s, double e);

    static void SortRow(node_list& row);
    void SortRows();
    void InvertRow(std::size_t row, double frameLeft, double frameRight);
    void Invert();
    void Inflate(double r);
    std::size_t Extract(double r);
    const std::vector<boundary_point>& GetLoop(std::size_t index) const { return loops.at(index); }

    // Node order within one row: by position, a start before an end at the same position.
    struct node_order
    {
        bool operator()(const boundary_node& n1, const boundary_node& n2) const;
    };

    std::int64_t row_offset = 0;
    bool sorted = false;
    bool inverted = false;
    double frame_max = 0;
    double frame_min = 0;
    std::vector<node_list> rows;
    std::vector<std::vector<boundary_point>> loops;

private:
    void LinkStart(boundary_node& n);
    void LinkEnd(boundary_node& n);
};

} // namespace vx
