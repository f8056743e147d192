#!/usr/bin/python3
# Reference for bench_pencil_mops: the relief's pencil points (QUARVEL_PENCIL_POINTS) against the
# tip height of the 2 mm ball over the same 0.1 mm nodes. scipy's grey_dilation with the ball's
# profile as structure gives that height on the nodes; the same maximum taken at each point's own
# position (checked against grey_dilation on the nodes) gives it between them. A cut point may lie
# above it (the pencil follows the net's refined rows) but never below it by more than the tolerance.
# Usage: pencil_reference.py points.txt
import sys

import numpy as np
from scipy.ndimage import grey_dilation

CELL, N, R, TOL = 0.1, 1001, 1.0, 0.01

idx = np.arange(N) * CELL
X, Y = np.meshgrid(idx, idx, indexing="xy")
h = 3.0 + 1.5 * (np.abs(np.sin(X / 0.8)) + np.abs(np.sin(Y / 0.8)))  # h[row=y, col=x]

k = int(np.ceil(R / CELL))
off = np.arange(-k, k + 1)
dx, dy = np.meshgrid(off * CELL, off * CELL, indexing="xy")
rho = np.hypot(dx, dy)
inside = rho <= R
structure = np.where(inside, -(R - np.sqrt(np.maximum(R * R - rho * rho, 0.0))), -np.inf)
dilated = grey_dilation(h, footprint=inside, structure=np.where(inside, structure, 0.0), mode="nearest")


def tip(px, py):
    """Tip height of the ball at each (px, py): the highest node under it less the profile."""
    c = np.rint(px / CELL).astype(int)
    r = np.rint(py / CELL).astype(int)
    best = np.full(px.shape, -np.inf)
    for oy in off:
        for ox in off:
            cc, rr = c + ox, r + oy
            ok = (cc >= 0) & (cc < N) & (rr >= 0) & (rr < N)
            ccc, rrr = np.clip(cc, 0, N - 1), np.clip(rr, 0, N - 1)
            d2 = (ccc * CELL - px) ** 2 + (rrr * CELL - py) ** 2
            under = ok & (d2 <= R * R)
            z = h[rrr, ccc] - (R - np.sqrt(np.maximum(R * R - d2, 0.0)))
            best = np.where(under & (z > best), z, best)
    return best


pts = np.loadtxt(sys.argv[1]).reshape(-1, 3)
# The same maximum on the nodes is grey_dilation's.
cols, rows = np.meshgrid(np.arange(200, 260), np.arange(300, 360), indexing="xy")
node_check = np.max(np.abs(tip(cols.ravel() * CELL, rows.ravel() * CELL) - dilated[rows.ravel(), cols.ravel()]))
# Away from the border, where the ball does not hang over the relief's edge.
keep = (pts[:, 0] > R) & (pts[:, 0] < (N - 1) * CELL - R) & (pts[:, 1] > R) & (pts[:, 1] < (N - 1) * CELL - R)
p = pts[keep]
below = tip(p[:, 0], p[:, 1]) - p[:, 2]
near = np.rint(p / CELL).astype(int)
below_nodes = dilated[np.clip(near[:, 1], 0, N - 1), np.clip(near[:, 0], 0, N - 1)] - p[:, 2]
print(f"points {len(pts)}, checked {len(p)}; tip routine vs grey_dilation on nodes: {node_check:.2e}")
print(f"deepest below the tip height: {below.max():.5f} mm (tolerance {TOL}); "
      f"median |dz| {np.median(np.abs(below)):.5f}; nearest-node dilation: max {below_nodes.max():.5f}")
sys.exit(0 if below.max() <= TOL and node_check < 1e-9 else 1)
