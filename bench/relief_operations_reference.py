#!/usr/bin/python3
# Reference for bench_relief_operations: scipy's exact distance transform (and OpenCV's precise
# one) on the masks of the same shapes, the grid's border rows and columns as background. Prints
# shape, cell size, milliseconds and nanoseconds per cell, best of five.
import math
import time

import cv2
import numpy as np
from matplotlib.path import Path
from scipy.ndimage import distance_transform_edt


def arc(cx, cy, r, a0, a1, n):
    return [(cx + r * math.cos(a0 + (a1 - a0) * i / n), cy + r * math.sin(a0 + (a1 - a0) * i / n)) for i in range(n + 1)]


def shape(kind):
    if kind == 0:
        return [arc(60, 60, 50, 0, 2 * math.pi, 720)], 120, 120
    if kind == 1:
        rings = []
        for x0 in (10.0, 170.0):
            rings.append(arc(x0 + 50, 60, 50, 0.25 * math.pi, 1.75 * math.pi, 240) +
                         arc(x0 + 50, 60, 36, 1.75 * math.pi, 0.25 * math.pi, 240))
        rings.append([(100, 10), (114, 10), (114, 80), (146, 10), (160, 10), (160, 110), (146, 110), (146, 40),
                      (114, 110), (100, 110)])
        return rings, 280, 120
    return [arc(20, 20, 10, 0.5 * math.pi, 1.5 * math.pi, 90) + arc(300, 20, 10, -0.5 * math.pi, 0.5 * math.pi, 90)], 320, 40


def best(fn, n=5):
    t = []
    for _ in range(n):
        s = time.perf_counter()
        fn()
        t.append(time.perf_counter() - s)
    return min(t)


for kind, name in ((0, "disc"), (1, "CNC"), (2, "slot")):
    for cell in (0.2, 0.1):
        rings, w, h = shape(kind)
        cols, rows = math.ceil(w / cell), math.ceil(h / cell)
        ys, xs = np.mgrid[0:rows, 0:cols]
        pts = np.column_stack([xs.ravel() * cell, ys.ravel() * cell])
        inside = np.zeros(len(pts), dtype=int)
        for r in rings:
            inside += Path(r).contains_points(pts)
        feature = (inside % 2).reshape(rows, cols).astype(np.uint8)
        feature[0, :] = feature[-1, :] = 0
        feature[:, 0] = feature[:, -1] = 0
        ts = best(lambda: distance_transform_edt(feature))
        tc = best(lambda: cv2.distanceTransform(feature, cv2.DIST_L2, cv2.DIST_MASK_PRECISE))
        n = rows * cols
        print(f"{name} {cell} scipy {ts * 1e3:.2f} ms {ts * 1e9 / n:.1f} ns/cell  opencv {tc * 1e3:.2f} ms "
              f"{tc * 1e9 / n:.1f} ns/cell")
