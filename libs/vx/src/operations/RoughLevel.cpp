#include "operations/RoughLevel.h"

#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "machining/DropCutterTarget.h"
#include "machining/TuningValues.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <cmath>

namespace cam {

void KeepClearOfSampling(std::vector<CPolyline>& outers, std::vector<CPolyline>& holes, double tol)
{
    clipper_poly2 area;
    for (auto& loop : outers) {
        loop.Simplify(tol);
        area.AddContour(loop, false);
    }
    for (auto& loop : holes) {
        loop.Simplify(tol);
        area.AddContour(loop, true);
    }
    const clipper_poly2 shrunk = clipper_poly2::Offset(area, -3.0 * tol);
    outers.clear();
    holes.clear();
    for (int i = 0; i < shrunk.Size(); ++i) {
        CPolyline loop;
        bool isHole = false;
        if (shrunk.GetPolyline(i, loop, isHole))
            (isHole ? holes : outers).push_back(std::move(loop));
    }
}

void FollowSurfaceBand(CPolyline& path, const DropCutterTarget& target, const vx::drop_cutter& cutter,
                       double z, double band, double tol, double sampleStep)
{
    const double bandTop = z + band;
    target.SubdivideAndDropPath(path, cutter, std::make_shared<vx::progress>(), z, sampleStep);
    auto& pts = path.GetPoints();
    for (auto& p : pts)
        p.z = std::clamp(p.z, z, bandTop);

    // A point whose sides rise past the band is lifted to the band top, so the level never cuts
    // into a wall the drop along the path happened to miss.
    const double probe = vx::GetRoughProbeFactor() * tol;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        Point& p = pts[i];
        if (std::fabs(p.z - bandTop) < tol)
            continue;
        Point d1 = p - pts[i - 1], d2 = pts[i + 1] - p;
        if (!d1.Normalize() || !d2.Normalize())
            continue;
        Point n = d1 + d2;
        if (!n.Normalize())
            continue;
        const Point offset(n.y * probe, -n.x * probe, 0.0);
        bool wall = false;
        for (const Point& side : {p + offset, p - offset}) {
            vx::cl_point c(Point(side.x, side.y, p.z));
            target.Drop(c, cutter, false);
            if (c.pos.z > bandTop)
                wall = true;
        }
        if (wall)
            p.z = bandTop;
    }
    path.Simplify(tol);

    // Pits: a point left low between two neighbours at the band top is filled from its
    // predecessor when the drop is too sudden to be real surface.
    auto& after = path.GetPoints();
    const double jump = tol * vx::GetRoughHeightJumpFactor();
    for (std::size_t i = 1; i + 1 < after.size(); ++i) {
        const bool nearTop =
            std::fabs(after[i - 1].z - bandTop) <= tol && std::fabs(after[i + 1].z - bandTop) <= tol;
        if (nearTop && std::fabs(after[i].z - bandTop) >= tol && after[i - 1].z - after[i].z > jump)
            after[i].z = after[i - 1].z;
    }
}

} // namespace cam
