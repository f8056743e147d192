#!/usr/bin/python3
# Reference for bench_relief: scipy's map_coordinates (bilinear) and a numpy combine over the same
# grids and placements. Prints preset, components, ms per million cells per component.
import math
import sys
import time

import numpy as np
from scipy.ndimage import map_coordinates

PRESETS = {1: 2e6, 2: 4e6, 3: 20e6, 4: 50e6}


def run(preset, n):
    a = 300.0 / 400.0
    d = math.sqrt(PRESETS[preset] / a)
    cols, rows = math.ceil(d), math.ceil(a * d)
    g = 400.0 / cols
    x = np.arange(cols, dtype=np.float64)
    y = np.arange(rows, dtype=np.float64)
    grid = (np.sin(x * 0.01)[None, :] * np.cos(y * 0.013)[:, None] * 3.0 + 3.0).astype(np.float32)
    comp = np.full((rows, cols), -10000.0, np.float32)
    start = time.perf_counter()
    for i in range(n):
        t = (i % 7 - 3) * 0.02
        s = g * 0.9
        m = np.array([[s * math.cos(t), -s * math.sin(t), 0], [s * math.sin(t), s * math.cos(t), 0], [0, 0, 1]])
        m[0, 2] = cols * g / 2 - (m[0, 0] * cols / 2 + m[0, 1] * rows / 2)
        m[1, 2] = rows * g / 2 - (m[1, 0] * cols / 2 + m[1, 1] * rows / 2)
        inv = np.linalg.inv(m)
        px = x[None, :] * g
        py = y[:, None] * g
        sx = inv[0, 0] * px + inv[0, 1] * py + inv[0, 2]
        sy = inv[1, 0] * px + inv[1, 1] * py + inv[1, 2]
        v = map_coordinates(grid, [sy, sx], order=1, mode='constant', cval=-10000.0)
        ok = v > -9900
        filled = comp > -9900
        if i % 4 == 0:
            comp = np.where(ok, v + np.where(filled, comp, 0), comp)
        else:
            comp = np.where(ok, np.where(filled, np.maximum(v, comp), v), comp)
    elapsed = time.perf_counter() - start
    print(preset, n, round(elapsed * 1e3 / (cols * rows / 1e6 * n), 2), flush=True)


for preset in (int(p) for p in (sys.argv[1:] or ['1', '2', '3', '4'])):
    for n in ((1, 5) if preset < 4 else (1,)):
        run(preset, n)
