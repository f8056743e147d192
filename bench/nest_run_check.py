#!/usr/bin/python3
"""Judges the placements bench_nest_run exports (QUARVEL_NEST_EXPORT=FOLDER) with Shapely: every
part is valid, no two parts overlap by more than 1e-6 mm2 (a part inside another's hole does not
overlap it), every part lies inside the 1220 x 2440 mm sheet, and the smallest gap between parts
and to the sheet edge is reported against the 6 mm asked for; the placed count and utilisation
(net area over the box of the placed parts) are recomputed here.
Usage: /usr/bin/python3 nest_run_check.py FOLDER; exit status 1 when a placement breaks a rule."""
import glob
import os
import sys

from shapely.geometry import Polygon, box
from shapely.strtree import STRtree

SHEET = box(0, 0, 1220, 2440)
SPACING = 6.0
failed = False
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.txt"))):
    polys = []
    with open(path) as f:
        for line in f:
            rings = []
            for part in line.split("|"):
                v = [float(x) for x in part.split()]
                if v:
                    rings.append(list(zip(v[0::2], v[1::2])))
            if rings:
                polys.append(Polygon(rings[0], rings[1:]))
    problems = []
    tree = STRtree(polys)
    index = {id(p): k for k, p in enumerate(polys)}  # Shapely 1.8 hands back geometries
    gap = float("inf")
    for i, p in enumerate(polys):
        if not p.is_valid:
            problems.append(f"part {i} invalid")
        if p.difference(SHEET).area > 1e-6:
            problems.append(f"part {i} outside the sheet")
        gap = min(gap, p.distance(SHEET.exterior))
        near = tree.query(p.buffer(SPACING * 2))
        for g in near:
            j = index[id(g)]
            if j <= i:
                continue
            if p.intersection(polys[j]).area > 1e-6:
                problems.append(f"parts {i} and {j} overlap")
            gap = min(gap, p.distance(polys[j]))
    x0 = min((p.bounds[0] for p in polys), default=0)
    y0 = min((p.bounds[1] for p in polys), default=0)
    x1 = max((p.bounds[2] for p in polys), default=0)
    y1 = max((p.bounds[3] for p in polys), default=0)
    util = sum(p.area for p in polys) / ((x1 - x0) * (y1 - y0)) if polys else 0
    if polys and gap < SPACING - 1e-3:
        problems.append(f"gap {gap:.4f} mm below {SPACING} mm")
    name = os.path.splitext(os.path.basename(path))[0]
    print(f"{name}: placed {len(polys)}, utilisation {100 * util:.2f} %, box {x1 - x0:.1f} x "
          f"{y1 - y0:.1f} mm, smallest gap {gap:.3f} mm, "
          f"{'OK' if not problems else '; '.join(problems[:5])}")
    failed = failed or bool(problems)
sys.exit(1 if failed else 0)
