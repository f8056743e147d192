#pragma once
// Cases shared by the span-row tests: both span models merge spans by the same closed rule.

#include <cstddef>
#include <utility>
#include <vector>

using span_list = std::vector<std::pair<double, double>>;

struct span_merge_case
{
    span_list added;
    span_list merged;
};

// Touching spans merge, apart ones stay apart, whatever the order they come in.
inline std::vector<span_merge_case> SpanMergeCases()
{
    return {
        {{{0, 1}, {1, 2}}, {{0, 2}}},
        {{{0, 1}, {1.5, 2}}, {{0, 1}, {1.5, 2}}},
        {{{1.5, 2}, {0, 1}}, {{0, 1}, {1.5, 2}}},
        {{{0, 5}, {1, 3}, {2, 4}}, {{0, 5}}},
        {{{0, 2}, {1, 3}, {5, 6}, {4, 5}}, {{0, 3}, {4, 6}}},
        {{{5, 9}, {6, 7}, {8, 12}}, {{5, 12}}},
        {{{3, 3}}, {{3, 3}}},
        {{{3, 3}, {3, 4}}, {{3, 4}}},
        {{}, {}},
    };
}

// The smallest region with a hole: rows 0 and 2 hold [0, 3], row 1 holds [0, 1] and [2, 3].
template <typename AddSpan> void AddSpanRing(AddSpan add)
{
    add(std::size_t(0), 0.0, 3.0);
    add(std::size_t(1), 0.0, 1.0);
    add(std::size_t(1), 2.0, 3.0);
    add(std::size_t(2), 0.0, 3.0);
}
