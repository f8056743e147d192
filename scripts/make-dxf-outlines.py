#!/usr/bin/python3
"""Writes DXF drawings of LINE+ARC outlines for the document loader tests: rounded rectangles,
slots and gears with a hub hole made of two arcs, radii 0.5 to 1000 mm, in millimetres or inches.
Entities are shuffled and lines drawn either way round; one slot is split over two layers, which
must never be joined, and one open chain closes nothing.

  make-dxf-outlines.py OUTDIR FIRST COUNT   writes outline-NN.dxf for NN = FIRST .. FIRST+COUNT-1
  make-dxf-outlines.py --rings FILE...      prints the rings shapely builds from each file's
                                            entities per layer: one line "name n area area ..."
"""
import json
import math
import random
import sys

import ezdxf
from ezdxf import recover

LAST = 29


def radius_of(k):
    # 0.5 mm for the first drawing to 1000 mm for the last.
    return 0.5 * 2000.0 ** (k / LAST)


def rounded_rect(x, y, w, h, r):
    return [('line', (x + r, y), (x + w - r, y)), ('line', (x + w, y + r), (x + w, y + h - r)),
            ('line', (x + w - r, y + h), (x + r, y + h)), ('line', (x, y + h - r), (x, y + r)),
            ('arc', (x + w - r, y + r), r, 270, 360), ('arc', (x + w - r, y + h - r), r, 0, 90),
            ('arc', (x + r, y + h - r), r, 90, 180), ('arc', (x + r, y + r), r, 180, 270)]


def slot(x, y, length, r):
    return [('line', (x + r, y), (x + r + length, y)), ('line', (x + r + length, y + 2 * r), (x + r, y + 2 * r)),
            ('arc', (x + r + length, y + r), r, 270, 90), ('arc', (x + r, y + r), r, 90, 270)]


def gear(cx, cy, teeth, root, tip, hole):
    out = []
    pitch = 360.0 / teeth

    def at(radius, degrees):
        a = math.radians(degrees)
        return (cx + radius * math.cos(a), cy + radius * math.sin(a))

    for k in range(teeth):
        a = k * pitch
        out.append(('arc', (cx, cy), root, a, a + 0.5 * pitch))
        out.append(('line', at(root, a + 0.5 * pitch), at(tip, a + 0.5 * pitch)))
        out.append(('arc', (cx, cy), tip, a + 0.5 * pitch, a + pitch))
        out.append(('line', at(tip, a + pitch), at(root, a + pitch)))
    out.append(('arc', (cx, cy), hole, 0, 180, 'Holes'))
    out.append(('arc', (cx, cy), hole, 180, 360, 'Holes'))
    return out


def drawing(k):
    rnd = random.Random(1000 + k)
    r = radius_of(k)
    entities = []
    # Parts of a real size with the drawing's radius as fillet, hole and slot end. Each part is
    # large against its arcs: the loaders simplify outlines by up to 0.035 mm, which takes about
    # that much times the arcs' length off the area.
    w, h = max(80.0, 12 * r), max(50.0, 8 * r)
    entities += rounded_rect(0, 0, w, h, r)
    x = w + 10 + r
    g = min(max(r, 20.0), 250.0)
    teeth = 6 + k % 7
    entities += gear(x + 4 * g, 4 * g, teeth, 3 * g, 4 * g, min(r, 2 * g))
    x += 8 * g + 10 + r
    # A thin part loses up to 0.035 mm times half its perimeter where the simplification starts
    # beside a long edge, so slots stay at least 50 mm wide.
    end = max(r, 25.0)
    length = max(100.0, 8 * end)
    entities += slot(x, 0, length, end)
    # The same slot again, its halves on two layers: no ring on either.
    half = slot(x, 2 * end + 10, length, end)
    entities += [e + ('SplitA',) for e in half[0:1] + half[2:3]]
    entities += [e + ('SplitB',) for e in half[1:2] + half[3:4]]
    # An open chain.
    entities += [('line', (0, -20), (30, -20), 'Open'), ('line', (30, -20), (30, -40), 'Open')]
    rnd.shuffle(entities)
    placed = []
    for e in entities:
        if e[0] == 'line' and rnd.random() < 0.5:
            e = (e[0], e[2], e[1]) + e[3:]
        placed.append(e)
    inch = k % 3 == 1
    return placed, inch


def write(k, path):
    entities, inch = drawing(k)
    version = ('R2000', 'R2010', 'R2018', 'R12')[k % 4] if not inch else ('R2000', 'R2010')[k % 2]
    doc = ezdxf.new(version)
    doc.header['$INSUNITS'] = 1 if inch else 4
    f = 1 / 25.4 if inch else 1.0
    msp = doc.modelspace()
    for e in entities:
        kind = e[0]
        if kind == 'line':
            layer = e[3] if len(e) > 3 else 'Cut'
            msp.add_line((e[1][0] * f, e[1][1] * f), (e[2][0] * f, e[2][1] * f), dxfattribs={'layer': layer})
        else:
            layer = e[5] if len(e) > 5 else 'Cut'
            msp.add_arc((e[1][0] * f, e[1][1] * f), e[2] * f, e[3], e[4], dxfattribs={'layer': layer})
    doc.saveas(path)


def rings(path):
    from shapely.geometry import LineString, Polygon
    from shapely.ops import linemerge, polygonize
    doc, _ = recover.readfile(path)
    scale = 25.4 if doc.header.get('$INSUNITS', 0) == 1 else 1.0
    pool = []

    def snap(p):
        for q in pool:
            if math.hypot(p[0] - q[0], p[1] - q[1]) <= 1e-6:
                return q
        pool.append(p)
        return p

    layers = {}
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == 'LINE':
            pts = [(e.dxf.start.x * scale, e.dxf.start.y * scale), (e.dxf.end.x * scale, e.dxf.end.y * scale)]
        elif kind == 'ARC':
            c, r = e.dxf.center, e.dxf.radius
            a0, a1 = e.dxf.start_angle, e.dxf.end_angle
            while a1 <= a0:
                a1 += 360.0
            n = max(8, int(math.ceil((a1 - a0) / 0.05)))
            pts = [((c.x + r * math.cos(math.radians(a0 + (a1 - a0) * i / n))) * scale,
                    (c.y + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) * scale) for i in range(n + 1)]
        else:
            continue
        pts[0] = snap(pts[0])
        pts[-1] = snap(pts[-1])
        layers.setdefault(e.dxf.layer, []).append(LineString(pts))
    areas = []
    for lines in layers.values():
        merged = linemerge(lines)
        parts = list(merged.geoms) if hasattr(merged, "geoms") else [merged]
        for polygon in polygonize(parts):
            areas.append(Polygon(polygon.exterior).area)
    return sorted(areas)


def main():
    if sys.argv[1] == '--rings':
        out = {}
        for path in sys.argv[2:]:
            out[path] = rings(path)
        print(json.dumps(out))
        return
    outdir, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    for k in range(first, first + count):
        write(k, '%s/outline-%02d.dxf' % (outdir, k))


if __name__ == '__main__':
    main()
