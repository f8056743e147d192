# shapely's unary_union on the halftone of bench/merge_overlapping.cpp (32 and 100 dots a side).
import math, time
from shapely.geometry import Polygon
from shapely.ops import unary_union

for side in (32, 100):
    rings = []
    for i in range(side):
        for j in range(side):
            r = 0.2 + 0.45 * i / side
            rings.append(Polygon([(i + r * math.cos(2 * math.pi * k / 24), j + r * math.sin(2 * math.pi * k / 24)) for k in range(24)]))
    best = None
    for _ in range(5):
        t = time.perf_counter()
        u = unary_union(rings)
        t = time.perf_counter() - t
        best = t if best is None else min(best, t)
    parts = len(u.geoms) if hasattr(u, 'geoms') else 1
    print(f"{side * side} contours: unary_union {best * 1000:.1f} ms, {parts} parts")
