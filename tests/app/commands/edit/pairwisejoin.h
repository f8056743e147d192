/*
 * Decides whether elements can be joined and performs the joins, using nested loops and no index.
 * hasOpenVectors answers yes or no for a selection, while join merges a list of paths through
 * rising passes over a ladder of tolerances. Both look only at open paths.
 */
#pragma once
// The join rules as plain pairwise loops, every path against every later one: the reference the
// grid-indexed command must answer exactly like (tests), and the cost it is measured against
// (bench_join_refresh).

#include "commands/edit/CmdJoin.h"
#include "elements/DocElementEx.h"

#include "cad2d/PathGeometry.h"

#include <QVector>

#include <memory>
#include <vector>

namespace pairwisejoin {

inline PathGeometry::ConstPtr openPath(const std::shared_ptr<DocElementEx>& element)
{
    // A null element is accepted and treated like one that has no open path.
    auto p = element ? std::dynamic_pointer_cast<PathGeometry const>(element->geometry()) : nullptr;
    return p && !p->nodes().isClosed() ? p : nullptr;
}

inline bool hasOpenVectors(const QVector<std::shared_ptr<DocElementEx>>& elements, double tolerance)
{
    if (elements.isEmpty())
        return false;
    // A lone open path counts whatever the tolerance, even if its ends are far apart.
    if (elements.size() == 1)
        return openPath(elements[0]) != nullptr;
    std::vector<PathGeometry::ConstPtr> open;
    for (const auto& element : elements)
        if (auto p = openPath(element)) {
            // One path that can close on itself is enough, so the pair loop is skipped.
            if (p->endsMeet(tolerance))
                return true;
            open.push_back(p);
        }
    for (std::size_t a = 0; a < open.size(); ++a)
        for (std::size_t b = a + 1; b < open.size(); ++b)
            if (PathGeometry::canJoin(open[a], open[b], tolerance))
                return true;
    return false;
}

inline bool isOpen(const PathGeometry::ConstPtr& p)
{
    return p && !p->nodes().isClosed();
}

inline CmdJoin::JoinResult join(std::vector<PathGeometry::ConstPtr> paths, const std::vector<double>& ladder)
{
    CmdJoin::JoinResult r;
    r.geometries = std::move(paths);
    auto& g = r.geometries;
    // The count stays fixed: absorbed paths become null instead of being erased, so indexes keep
    // referring to the input list.
    const std::size_t n = g.size();
    for (double t : ladder)
        for (int pass = 0; pass < CmdJoin::kMaxPasses; ++pass) {
            bool joinedInPass = false;
            for (std::size_t i = 0; i < n; ++i) {
                if (!isOpen(g[i]))
                    continue;
                for (std::size_t j = i + 1; j < n; ++j) {
                    if (!isOpen(g[j]))
                        continue;
                    if (auto grown = PathGeometry::joined(g[i], g[j], t)) {
                        r.absorbed.push_back(static_cast<int>(j));
                        g[j] = nullptr;
                        g[i] = grown;
                        // The grown path may now meet its own start, so closing is tried after
                        // each join.
                        if (auto closed = grown->joinEnds(t))
                            g[i] = closed;
                        joinedInPass = r.changed = true;
                    }
                }
                if (isOpen(g[i]))
                    if (auto closed = g[i]->joinEnds(t)) {
                        g[i] = closed;
                        r.changed = true;
                    }
            }
            // Only joins of two paths call for another pass; closing a path does not. The next
            // tolerance then follows.
            if (!joinedInPass)
                break;
        }
    return r;
}

} // namespace pairwisejoin
