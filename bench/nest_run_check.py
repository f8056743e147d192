#!/usr/bin/python3
"""Judges the placements bench_nest_run exports (QUARVEL_NEST_EXPORT=FOLDER) with Shapely: no two
parts overlap by more than 1e-6 mm2, every part lies inside the 1220 x 2440 mm sheet, and the
placed count and utilisation (net area over the box of the placed parts) are recomputed here.
Usage: /usr/bin/python3 nest_run_check.py FOLDER; exit status 1 when a placement breaks a rule."""
import glob
import os
import sys

from shapely.geometry import Polygon, box
from shapely.ops import unary_union

SHEET = box(0, 0, 1220, 2440)
failed = False
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.txt"))):
    polys = []
    with open(path) as f:
        for line in f:
            v = [float(x) for x in line.split()]
            if v:
                polys.append(Polygon(list(zip(v[0::2], v[1::2]))))
    problems = []
    for i, p in enumerate(polys):
        if not p.is_valid:
            problems.append(f"part {i} invalid")
        if p.difference(SHEET).area > 1e-6:
            problems.append(f"part {i} outside the sheet")
        for j in range(i + 1, len(polys)):
            if p.intersection(polys[j]).area > 1e-6:
                problems.append(f"parts {i} and {j} overlap")
    gap = min((polys[i].distance(polys[j]) for i in range(len(polys)) for j in range(i + 1, len(polys))),
              default=0)
    minx, miny, maxx, maxy = unary_union(polys).bounds if polys else (0, 0, 0, 0)
    util = sum(p.area for p in polys) / ((maxx - minx) * (maxy - miny)) if polys else 0
    name = os.path.splitext(os.path.basename(path))[0]
    print(f"{name}: placed {len(polys)}, utilisation {100 * util:.2f} %, box {maxx - minx:.1f} x "
          f"{maxy - miny:.1f} mm, smallest gap {gap:.3f} mm, "
          f"{'OK' if not problems else '; '.join(problems)}")
    failed = failed or bool(problems)
sys.exit(1 if failed else 0)
