#pragma once
// The pass linker's greedy order written as plain loops over every window pass and every pending
// pass, with pending passes erased as they are taken: what PathLinker must agree with, move for
// move. Shared by the linker tests and the linker benchmark.

#include "geom/polyline/Polyline.h"
#include "mops/PathLinker.h"

#include <memory>
#include <vector>

namespace linkref {

using Pass = PathLinker::pass_t;

inline void Calculate(std::vector<Pass>& linked, std::vector<Pass>& pending,
                      const std::vector<std::shared_ptr<link_method>>& methods)
{
    if (pending.empty())
        return;
    if (linked.empty()) {
        linked.push_back(pending.front());
        pending.erase(pending.begin());
    }
    while (!pending.empty()) {
        const std::size_t n = linked.size();
        const std::size_t lo = n > 15 ? n - 15 : 0;
        double best = -1.0;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = lo; i < n; ++i)
            for (std::size_t j = 0; j < pending.size(); ++j) {
                const double d = linked[i].end.DistanceSquared(pending[j].start);
                if (best < 0.0 || d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        CPolyline path;
        bool accepted = false;
        for (const auto& m : methods)
            if (m->Link(linked[bi].end, pending[bj].start, path)) {
                accepted = true;
                break;
            }
        if (accepted) {
            CPolyline interior;
            for (std::size_t k = 0; k < path.Size(); ++k) {
                if (k == 0 && path[k] == linked[bi].end)
                    continue;
                if (k + 1 == path.Size() && path[k] == pending[bj].start)
                    continue;
                interior.AddPoint(path[k]);
            }
            linked[bi].moves.push_back(std::make_shared<CMultiLinearMove>(interior));
            for (const auto& m : pending[bj].moves)
                linked[bi].moves.push_back(m);
            linked[bi].end = pending[bj].end;
        } else {
            linked.push_back(pending[bj]);
        }
        pending.erase(pending.begin() + std::ptrdiff_t(bj));
    }
}

// Calculate, the second sweep, then rapid, plunge, moves and retract per linked pass.
inline MoveList Output(std::vector<Pass> pending, const std::vector<std::shared_ptr<link_method>>& methods)
{
    std::vector<Pass> linked;
    Calculate(linked, pending, methods);
    std::swap(linked, pending);
    Calculate(linked, pending, methods);
    MoveList out;
    for (const Pass& p : linked) {
        out.push_back(std::make_shared<CXYRapidMove>(Pointf(p.start)));
        out.push_back(std::make_shared<CPlungeMove>(p.start.z));
        out.insert(out.end(), p.moves.begin(), p.moves.end());
        out.push_back(std::make_shared<CRetractMove>());
    }
    return out;
}

} // namespace linkref
