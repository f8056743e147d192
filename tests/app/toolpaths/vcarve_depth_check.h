#pragma once
// Judges V-carving G-code as an interpreter ran it: every feed move, sampled every 0.05 mm, against
// the V depth that scipy's Euclidean distance transform of the outline gives, and how much of the
// band the V reaches is covered by the cuts. The band starts a tolerance inside the outline: a cut
// may end that far short of it. Samples 0.2 mm apart, or a band to the outline itself, left cells
// uncounted where the cuts are shallow: 2 % of a band counted as missed that the cuts did reach.

#include "geom/polyline/Polyline2d.h"
#include "testsupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace vcarve_check {

// Interpreter output to straight feed moves "x0 y0 z0 x1 y1 z1", each from where the last move
// (traverse or feed) ended.
inline std::string feedMoves(const std::string& canonical)
{
    std::ostringstream out;
    out.precision(12);
    std::istringstream in(canonical);
    double x = 0, y = 0, z = 0;
    bool known = false;
    for (std::string l; std::getline(in, l);) {
        const bool feed = l.find("STRAIGHT_FEED(") != std::string::npos;
        const std::size_t at = l.find(feed ? "STRAIGHT_FEED(" : "STRAIGHT_TRAVERSE(");
        if (at == std::string::npos)
            continue;
        double nx, ny, nz;
        char comma;
        std::istringstream args(l.substr(l.find('(', at) + 1));
        args >> nx >> comma >> ny >> comma >> nz;
        if (feed && known)
            out << "M " << x << ' ' << y << ' ' << z << ' ' << nx << ' ' << ny << ' ' << nz << '\n';
        x = nx, y = ny, z = nz;
        known = true;
    }
    return out.str();
}

struct Verdict
{
    long samples = 0;
    long bad = 0;          // samples deeper or shallower than allowed
    double deepest = 0;    // most a sample lies below the V depth
    double shallowest = 0; // most a sample lies above it
    double coverage = 0;   // share of the V band the cuts reach
};

struct Combination
{
    double halfAngle;
    double maxDepth;
    double tolerance;
    std::string moves; // feedMoves of its G-code
};

// One distance transform of the rings (even-odd) at 0.01 mm pixels, judged for every combination.
// A sample may differ from the V depth by the tolerance and by what the pixels blur (a pixel and
// a half over tan(half angle)).
inline std::vector<Verdict> judge(const std::vector<CPolyline2d>& rings,
                                  const std::vector<Combination>& combos, std::string& error)
{
    std::ostringstream in;
    in.precision(12);
    for (const CPolyline2d& r : rings) {
        in << 'R';
        for (const Point2d& p : r.GetPoints())
            in << ' ' << p.x << ' ' << p.y;
        in << '\n';
    }
    for (const Combination& c : combos)
        in << "C " << c.halfAngle << ' ' << c.maxDepth << ' ' << c.tolerance << '\n' << c.moves;
    static const char* script = R"(
import sys, math
import numpy as np
from scipy.ndimage import distance_transform_edt, map_coordinates
px = 0.01
rings, combos = [], []
for line in sys.stdin:
    f = line.split()
    if not f: continue
    v = list(map(float, f[1:]))
    if f[0] == 'R': rings.append(np.array(v).reshape(-1, 2))
    elif f[0] == 'C': combos.append((v, []))
    else: combos[-1][1].append(v)
allp = np.vstack(rings)
x0, y0 = allp.min(axis=0) - 0.3
W = int(math.ceil((allp[:, 0].max() + 0.3 - x0) / px)); H = int(math.ceil((allp[:, 1].max() + 0.3 - y0) / px))
# Even-odd fill at the pixel centres: toggle at each edge crossing of a row, then accumulate.
toggles = np.zeros((H, W + 1), dtype=np.int32)
for r in rings:
    a, b = r[:-1], r[1:]
    for (ax, ay), (bx, by) in zip(a, b):
        if ay == by: continue
        lo, hi = min(ay, by), max(ay, by)
        j0 = int(math.ceil((lo - y0) / px - 0.5)); j1 = int(math.ceil((hi - y0) / px - 0.5))
        if j1 <= j0: continue
        rows = np.arange(j0, j1)
        yc = y0 + (rows + 0.5) * px
        xc = ax + (yc - ay) * (bx - ax) / (by - ay)
        cols = np.clip(np.ceil((xc - x0) / px - 0.5).astype(int), 0, W)
        np.add.at(toggles, (rows, cols), 1)
inside = (np.cumsum(toggles, axis=1)[:, :W] % 2).astype(bool)
# From a pixel centre to the nearest outside centre, less half a pixel: the boundary between them.
dist = np.maximum(distance_transform_edt(inside) - 0.5, 0.0) * px
cw = 5  # coverage on 0.05 mm cells
cd = dist[::cw, ::cw]
for (angle, D, tol), moves in combos:
    tan = math.tan(math.radians(angle)); W_ = D * tan
    allow = tol + 1.5 * px / tan
    m = np.array(moves).reshape(-1, 6)
    L = np.hypot(m[:, 3] - m[:, 0], m[:, 4] - m[:, 1])
    m = m[L > 1e-9]; L = L[L > 1e-9]  # plunges and retracts stand still in XY
    n = np.maximum(1, np.ceil(L / 0.05)).astype(int)
    idx = np.repeat(np.arange(len(m)), n + 1)
    k = np.concatenate([np.arange(c + 1) for c in n]) if len(n) else np.zeros(0)
    t = k / n[idx]
    sx = m[idx, 0] + t * (m[idx, 3] - m[idx, 0]); sy = m[idx, 1] + t * (m[idx, 4] - m[idx, 1])
    sz = m[idx, 2] + t * (m[idx, 5] - m[idx, 2])
    d = map_coordinates(dist, [(sy - y0) / px - 0.5, (sx - x0) / px - 0.5], order=1, mode='nearest')
    want = np.minimum(D, d / tan)
    err = -sz - want
    bad = int(np.count_nonzero(np.abs(err) > allow))
    deep = float(max(0.0, err.max())) if len(err) else 0.0
    shallow = float(max(0.0, (-err).max())) if len(err) else 0.0
    band = inside[::cw, ::cw] & (cd > tol) & (cd < W_ - 2 * px)
    covered = np.zeros_like(band)
    cxs = x0 + (np.arange(band.shape[1]) * cw + 0.5) * px; cys = y0 + (np.arange(band.shape[0]) * cw + 0.5) * px
    for x, y, z in zip(sx, sy, sz):
        r = -z * tan
        if r <= 0: continue
        i0 = max(0, int((x - r - cxs[0]) / (cw * px))); i1 = min(len(cxs), int((x + r - cxs[0]) / (cw * px)) + 2)
        j0 = max(0, int((y - r - cys[0]) / (cw * px))); j1 = min(len(cys), int((y + r - cys[0]) / (cw * px)) + 2)
        if i1 <= i0 or j1 <= j0: continue
        gx, gy = np.meshgrid(cxs[i0:i1] - x, cys[j0:j1] - y)
        covered[j0:j1, i0:i1] |= gx * gx + gy * gy <= r * r + 1e-9
    cov = np.count_nonzero(band & covered) / max(1, np.count_nonzero(band))
    print(len(err), bad, deep, shallow, cov)
)";
    const tsupport::ProcessResult py = tsupport::RunPython(script, {}, in.str());
    std::vector<Verdict> verdicts;
    if (py.exitCode != 0) {
        error = py.err;
        return verdicts;
    }
    std::istringstream got(py.out);
    Verdict v;
    while (got >> v.samples >> v.bad >> v.deepest >> v.shallowest >> v.coverage)
        verdicts.push_back(v);
    if (verdicts.size() != combos.size())
        error = "unexpected checker output: " + py.out;
    return verdicts;
}

} // namespace vcarve_check
