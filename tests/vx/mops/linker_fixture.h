#pragma once
// Small drop targets and move readers for the pass-linking tests.

#include "machining/DropCutterTarget.h"
#include "mops/Move.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace linkfix {

// The cutter rests at height(x, y) whatever its shape; NaN is a hole with nothing to touch, and
// flagged(x, y) tells where the contact is on a flagged object.
class FunctionTarget : public cam::DropCutterTarget
{
public:
    explicit FunctionTarget(std::function<double(double, double)> height,
                            std::function<bool(double, double)> flagged = nullptr)
        : m_height(std::move(height)), m_flagged(std::move(flagged))
    {}

    bool Drop(vx::cl_point& p, const vx::drop_cutter&, bool) const override
    {
        const double h = m_height(p.pos.x, p.pos.y);
        if (std::isnan(h))
            return false;
        if (double(p.pos.z) < h)
            p.pos.z = float(h);
        p.contact = 3;
        p.value = 100000;
        p.sample = 0;
        p.undropped = m_flagged && m_flagged(p.pos.x, p.pos.y) ? 1 : 0;
        return true;
    }

private:
    std::function<double(double, double)> m_height;
    std::function<bool(double, double)> m_flagged;
};

// One word per move: "rapid x y", "plunge z", "linear n" (points), "arc", "retract".
inline std::vector<std::string> Describe(const MoveList& moves)
{
    std::vector<std::string> out;
    for (const auto& m : moves) {
        if (auto r = std::dynamic_pointer_cast<CXYRapidMove>(m))
            out.push_back(fmt::format("rapid {} {}", r->Target().x, r->Target().y));
        else if (auto p = std::dynamic_pointer_cast<CPlungeMove>(m))
            out.push_back(fmt::format("plunge {}", p->Z()));
        else if (auto l = std::dynamic_pointer_cast<CMultiLinearMove>(m))
            out.push_back(fmt::format("linear {}", l->Points().size()));
        else if (std::dynamic_pointer_cast<CArcMoveXY>(m))
            out.push_back("arc");
        else if (std::dynamic_pointer_cast<CRetractMove>(m))
            out.push_back("retract");
        else
            out.push_back("other");
    }
    return out;
}

} // namespace linkfix
