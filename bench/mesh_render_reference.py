#!/usr/bin/python3
"""A numpy rasteriser of binary STL meshes into height grids: the oracle of the mesh render tests
and the baseline of bench/mesh_render.cpp.

The mesh is turned so that the chosen side faces up, sized so that its longer side gets 4096 cells,
and every cell takes the highest point of the triangles over the cell's centre (a ray cast, not a
scan conversion): cell (i, j) is centred at the mesh coordinates ((i / s) + min x, (j / s) + min y).

    mesh_render_reference.py STL ORIENTATION OUT [REPEATS]

writes the grid to OUT as raw little-endian float32 rows (empty cells -10000) and prints one line
"nx ny cell seconds" with the best time of REPEATS renders (reading the file excluded).
"""
import sys
import time

import numpy as np

EMPTY = -10000.0
LONG_SIDE = 4096
# Candidate cells handled at once, to bound the memory of one batch.
BATCH_CELLS = 1 << 20


def read_stl(path):
    data = open(path, 'rb').read()
    n = int(np.frombuffer(data, '<u4', 1, 80)[0])
    rec = np.frombuffer(data, np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')]), n, 84)
    return rec['v'].astype(np.float64)


def orientation_matrix(index):
    def about_x(deg):
        a = np.radians(deg)
        c, s = np.cos(a), np.sin(a)
        return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])

    def about_y(deg):
        a = np.radians(deg)
        c, s = np.cos(a), np.sin(a)
        return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])

    return {1: about_x(180), 2: about_y(90), 3: about_y(-90), 4: about_x(-90), 5: about_x(90)}.get(
        index, np.eye(3))


def render(tris, orientation):
    """tris: (n, 3, 3) float64 corners. Returns (grid, cell size in mm)."""
    t = tris @ orientation_matrix(orientation).T
    lo = t.reshape(-1, 3).min(axis=0)
    hi = t.reshape(-1, 3).max(axis=0)
    sx, sy = hi[0] - lo[0], hi[1] - lo[1]
    if sx > sy:
        nx, ny = LONG_SIDE, int(sy * LONG_SIDE / sx)
    else:
        nx, ny = int(sx * LONG_SIDE / sy), LONG_SIDE
    s = min(nx / sx, ny / sy)
    grid = np.full(nx * ny, EMPTY, np.float64)

    X = (t[:, :, 0] - lo[0]) * s
    Y = (t[:, :, 1] - lo[1]) * s
    Z = t[:, :, 2] - lo[2]
    # Barycentric set-up: cells are tested against the edge functions of each triangle.
    x0, y0, z0 = X[:, 0], Y[:, 0], Z[:, 0]
    e1x, e1y, e1z = X[:, 1] - x0, Y[:, 1] - y0, Z[:, 1] - z0
    e2x, e2y, e2z = X[:, 2] - x0, Y[:, 2] - y0, Z[:, 2] - z0
    det = e1x * e2y - e2x * e1y
    keep = np.abs(det) > 1e-12

    i0 = np.clip(np.ceil(X.min(axis=1)), 0, nx).astype(np.int64)
    i1 = np.clip(np.floor(X.max(axis=1)), -1, nx - 1).astype(np.int64)
    j0 = np.clip(np.ceil(Y.min(axis=1)), 0, ny).astype(np.int64)
    j1 = np.clip(np.floor(Y.max(axis=1)), -1, ny - 1).astype(np.int64)
    w = i1 - i0 + 1
    h = j1 - j0 + 1
    keep &= (w > 0) & (h > 0)

    def rasterise(g, ci, cj, inbox):
        """Triangles g over candidate cells (ci, cj) of shape (len(g), cells)."""
        px = ci - x0[g, None]
        py = cj - y0[g, None]
        d = det[g, None]
        u = (px * e2y[g, None] - e2x[g, None] * py) / d
        v = (e1x[g, None] * py - px * e1y[g, None]) / d
        eps = 1e-9
        inside = inbox & (u >= -eps) & (v >= -eps) & (u + v <= 1 + eps)
        z = z0[g, None] + u * e1z[g, None] + v * e2z[g, None]
        idx = (cj * nx + ci)[inside]
        zz = z[inside]
        # Highest first, so that the first write of each cell is its winner.
        order = np.lexsort((-zz, idx))
        idx, zz = idx[order], zz[order]
        first = np.ones(len(idx), bool)
        first[1:] = idx[1:] != idx[:-1]
        idx, zz = idx[first], zz[first]
        better = zz > grid[idx]
        grid[idx[better]] = zz[better]

    # Small triangles grouped by the power-of-two box that holds their cells, each group
    # vectorised; large ones one by one in bands of rows.
    bw = 1 << np.ceil(np.log2(np.maximum(w, 1))).astype(np.int64)
    bh = 1 << np.ceil(np.log2(np.maximum(h, 1))).astype(np.int64)
    for W, H in set(zip(bw[keep].tolist(), bh[keep].tolist())):
        group = np.nonzero(keep & (bw == W) & (bh == H))[0]
        if W * H > BATCH_CELLS:
            for t in group:
                rows = max(1, BATCH_CELLS // int(w[t]))
                for r0 in range(int(j0[t]), int(j1[t]) + 1, rows):
                    cj, ci = np.mgrid[r0:min(r0 + rows, int(j1[t]) + 1), int(i0[t]):int(i1[t]) + 1]
                    ci, cj = ci.reshape(1, -1), cj.reshape(1, -1)
                    rasterise(np.array([t]), ci, cj, np.ones(ci.shape, bool))
            continue
        di, dj = np.meshgrid(np.arange(W), np.arange(H))
        di, dj = di.ravel(), dj.ravel()
        per = max(1, BATCH_CELLS // (W * H))
        for start in range(0, len(group), per):
            g = group[start:start + per]
            ci = i0[g, None] + di[None, :]
            cj = j0[g, None] + dj[None, :]
            rasterise(g, ci, cj, (ci <= i1[g, None]) & (cj <= j1[g, None]))
    return grid.reshape(ny, nx), 1.0 / s


def main():
    path, orientation, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    tris = read_stl(path)
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        grid, cell = render(tris, orientation)
        spent = time.perf_counter() - start
        best = spent if best is None else min(best, spent)
    grid.astype('<f4').tofile(out)
    print(grid.shape[1], grid.shape[0], repr(cell), best)


if __name__ == '__main__':
    main()
