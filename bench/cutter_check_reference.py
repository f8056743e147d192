# shapely's opening, buffer(-r).buffer(r) with round joins, of the closed outlines bench/cutter_check.cpp
# writes (one ring a line, x y pairs; the first line holds r). Prints the best of three times in
# seconds and the area.
import sys, time
from shapely.geometry import Polygon

lines = open(sys.argv[1]).read().split('\n')
r = float(lines[0])
rings = []
for line in lines[1:]:
    v = [float(x) for x in line.split()]
    if len(v) >= 6:
        rings.append(Polygon(list(zip(v[0::2], v[1::2]))))
best = None
for _ in range(3):
    t = time.perf_counter()
    out = [p.buffer(-r, join_style=1).buffer(r, join_style=1) for p in rings]
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(best, sum(p.area for p in out))
