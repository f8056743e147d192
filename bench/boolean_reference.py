# shapely's unary_union of the outlines bench/boolean.cpp writes: the rectangle ('B' lines) and the
# letters ('T' lines), each letter's outlines filled even-odd into polygons with their counters
# before the clock starts. Prints the best of five times in seconds and the number of polygons.
import sys, time
from shapely.geometry import Polygon
from shapely.ops import unary_union

base, letters = [], []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    v = [float(x) for x in f[1:]]
    ring = Polygon(list(zip(v[0::2], v[1::2])))
    (base if f[0] == 'B' else letters).append(ring)

# Even-odd fill of the letters: an outline inside an odd number of others is a counter.
letters.sort(key=lambda p: -p.area)
shapes = []
for p in letters:
    holder = next((s for s in shapes if s.contains(p.representative_point())), None)
    if holder is None:
        shapes.append(p)
    else:
        shapes[shapes.index(holder)] = holder.difference(p)

best = None
for _ in range(5):
    t = time.perf_counter()
    u = unary_union(base + shapes)
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
parts = len(u.geoms) if hasattr(u, 'geoms') else 1
print(best, parts)
