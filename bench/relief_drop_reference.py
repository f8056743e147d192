#!/usr/bin/python3
# Reference for bench_relief_drop: scipy's grey_dilation of the same wavy grid with the cutter's
# profile (minus its height above the tip) as structure, which gives the cell-points-only tip height
# of every cell. Prints cutter, cell size and drops (cells) per second, best of three.
import math
import time

import numpy as np
from scipy.ndimage import grey_dilation


def profile(kind, rho):
    if kind == "ball 3.175":
        r = 1.5875
    elif kind in ("ball 6.35", "flat 6.35"):
        r = 3.175
    else:
        r = 3.175
    inside = rho <= r
    if kind.startswith("ball"):
        h = r - np.sqrt(np.maximum(r * r - rho * rho, 0))
    elif kind.startswith("flat"):
        h = np.zeros_like(rho)
    else:
        half = (30 if kind == "V 60" else 45) * math.pi / 180
        h = rho / math.tan(half)
    return inside, h


for kind in ("ball 3.175", "ball 6.35", "flat 6.35", "V 60", "V 90"):
    for cell in (0.1, 0.2):
        n = 300  # a part of the benchmark's grid: the time per cell does not depend on the size
        y, x = np.mgrid[0:n, 0:n]
        grid = (3.0 + 2.0 * np.sin(x * cell / 7.0) * np.cos(y * cell / 5.0)).astype(np.float64)
        R = 3.175 if kind != "ball 3.175" else 1.5875
        k = int(math.floor(R / cell))
        dy, dx = np.mgrid[-k:k + 1, -k:k + 1]
        inside, h = profile(kind, np.hypot(dx, dy) * cell)
        t = []
        for _ in range(3):
            s = time.perf_counter()
            grey_dilation(grid, footprint=inside, structure=np.where(inside, -h, 0.0))
            t.append(time.perf_counter() - s)
        print(f"{kind} {cell} {n * n / min(t):.0f} cells/s")
