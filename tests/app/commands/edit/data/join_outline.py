"""Writes a drawing of three outlines (a rounded rectangle, a circle, an open S-curve) exploded
into 200 LINE and ARC entities in shuffled order, each seam opened by a gap of up to 0.04 mm
along the curve, and prints what shapely makes of the file: every entity's ends snapped onto the
ends already placed within 0.08 mm, then the pieces merged with linemerge.

usage: join_outline.py OUT.dxf SEED  -> JSON list of {"closed": bool, "length": float}
       join_outline.py -               -> the same for the polylines given as JSON on stdin
"""
import json
import math
import random
import sys

import ezdxf
from shapely.geometry import LineString, MultiLineString, MultiPoint
from shapely.ops import linemerge, snap

SNAP = 0.08


def pieces_of(primitive, count):
    kind = primitive[0]
    if kind == "line":
        _, p, q = primitive
        return [("line", tuple(p[i] + (q[i] - p[i]) * k / count for i in range(2)),
                 tuple(p[i] + (q[i] - p[i]) * (k + 1) / count for i in range(2))) for k in range(count)]
    _, c, r, t0, t1 = primitive
    return [("arc", c, r, t0 + (t1 - t0) * k / count, t0 + (t1 - t0) * (k + 1) / count) for k in range(count)]


def opened(piece, gap):
    """The piece shortened by gap at the end where its traversal starts."""
    if piece[0] == "line":
        _, p, q = piece
        d = math.dist(p, q)
        return ("line", (p[0] + (q[0] - p[0]) * gap / d, p[1] + (q[1] - p[1]) * gap / d), q)
    _, c, r, t0, t1 = piece
    return ("arc", c, r, t0 + math.copysign(math.degrees(gap / r), t1 - t0), t1)


def outlines():
    rect = [("line", (8, 0), (52, 0)), ("arc", (52, 8), 8, -90, 0), ("line", (60, 8), (60, 32)),
            ("arc", (52, 32), 8, 0, 90), ("line", (52, 40), (8, 40)), ("arc", (8, 32), 8, 90, 180),
            ("line", (0, 32), (0, 8)), ("arc", (8, 8), 8, 180, 270)]
    rect_counts = [12, 6, 12, 6, 12, 6, 12, 6]
    circle = [("arc", (120, 20), 15, a, a + 90) for a in (0, 90, 180, 270)]
    s_curve = [("line", (0, 80), (30, 80)), ("arc", (30, 90), 10, -90, 90), ("line", (30, 100), (10, 100)),
               ("arc", (10, 110), 10, 270, 90)]
    return [(rect, rect_counts, True), (circle, [12] * 4, True), (s_curve, [20] * 4, False)]


def write(path, seed):
    rng = random.Random(seed)
    entities = []
    for primitives, counts, closed in outlines():
        chain = [p for prim, n in zip(primitives, counts) for p in pieces_of(prim, n)]
        for k, piece in enumerate(chain):
            if k == 0 and not closed:
                entities.append(piece)
            else:
                entities.append(opened(piece, rng.uniform(0.0, 0.04)))
    rng.shuffle(entities)
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    for e in entities:
        if e[0] == "line":
            p, q = (e[1], e[2]) if rng.random() < 0.5 else (e[2], e[1])
            msp.add_line(p, q)
        else:
            _, c, r, t0, t1 = e
            msp.add_arc(c, r, min(t0, t1), max(t0, t1))
    doc.saveas(path)
    return len(entities)


def linework(path):
    lines = []
    for e in ezdxf.readfile(path).modelspace():
        if e.dxftype() == "LINE":
            lines.append([tuple(e.dxf.start)[:2], tuple(e.dxf.end)[:2]])
        elif e.dxftype() == "ARC":
            c, r = e.dxf.center, e.dxf.radius
            a0, a1 = e.dxf.start_angle, e.dxf.end_angle
            if a1 < a0:
                a1 += 360
            steps = max(2, int(math.ceil((a1 - a0) / 0.25)))
            lines.append([(c.x + r * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
                           c.y + r * math.sin(math.radians(a0 + (a1 - a0) * k / steps))) for k in range(steps + 1)])
    return lines


def oracle(lines):
    # Only the ends are snapped: inner points of a finely flattened arc may lie near a neighbour's end.
    for k, coords in enumerate(lines):
        others = MultiPoint([q for j, other in enumerate(lines) if j != k for q in (other[0], other[-1])])
        ends = snap(LineString([coords[0], coords[-1]]), others, SNAP).coords
        coords[0], coords[-1] = ends[0], ends[-1]
    merged = linemerge(MultiLineString([LineString(c) for c in lines]))
    parts = list(merged.geoms) if hasattr(merged, "geoms") else [merged]
    return [{"closed": bool(p.coords[0] == p.coords[-1]), "length": p.length} for p in parts]


if __name__ == "__main__":
    if sys.argv[1] == "-":
        print(json.dumps(oracle([[tuple(p) for p in line] for line in json.load(sys.stdin)])))
        sys.exit(0)
    count = write(sys.argv[1], int(sys.argv[2]))
    assert count == 200, count
    print(json.dumps(oracle(linework(sys.argv[1]))))
