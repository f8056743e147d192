#!/bin/bash
# Remakes tests/app/import/fixtures/librecad-{r12,2007}.dxf: a drawing made with ezdxf, opened in
# LibreCAD and saved through its own "Save as" dialog, so the import tests read files written by a
# real CAD program. Run by hand (needs librecad, xdotool, xvfb-run and python3-ezdxf):
#   bash scripts/make-librecad-fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/tests/app/import/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/drawing.dxf" <<'PY'
import sys, math, random
import ezdxf
rnd = random.Random(11)
doc = ezdxf.new('R2000')
msp = doc.modelspace()
for name in ('Cut', 'Engrave', 'Holes'):
    doc.layers.add(name)
bolt = doc.blocks.new('BOLT', base_point=(1, 1))
bolt.add_circle((1, 1), 2, dxfattribs={'layer': 'Holes'})
bolt.add_line((-1, 1), (3, 1), dxfattribs={'layer': 'Holes'})
u = lambda: rnd.uniform(0, 200)
for i in range(40):
    layer = ('Cut', 'Engrave', 'Holes')[i % 3]
    kind = i % 7
    a = {'layer': layer}
    if kind == 0:
        msp.add_line((u(), u()), (u(), u()), dxfattribs=a)
    elif kind == 1:
        msp.add_circle((u(), u()), rnd.uniform(1, 30), dxfattribs=a)
    elif kind == 2:
        msp.add_arc((u(), u()), rnd.uniform(1, 30), rnd.uniform(0, 360), rnd.uniform(0, 360), dxfattribs=a)
    elif kind == 3:
        x, y = u(), u()
        msp.add_lwpolyline([(x, y, 0), (x + 20, y, 0.4), (x + 20, y + 10, 0), (x, y + 10, -0.3)],
                           format='xyb', close=True, dxfattribs=a)
    elif kind == 4:
        msp.add_ellipse((u(), u()), (rnd.uniform(5, 30), rnd.uniform(-10, 10)), rnd.uniform(0.2, 0.9),
                        0, rnd.uniform(1, 2 * math.pi), dxfattribs=a)
    elif kind == 5:
        msp.add_open_spline([(u(), u()) for _ in range(6)], degree=3, dxfattribs=a)
    else:
        msp.add_blockref('BOLT', (u(), u()), dxfattribs={'layer': layer, 'rotation': rnd.uniform(0, 360)})
doc.saveas(sys.argv[1])
PY
mkdir -p "$out"
bash "$root/scripts/xvfb-run.sh" bash "$root/scripts/librecad-save-as.sh" "$work/drawing.dxf" "$out/librecad-r12.dxf" R12
bash "$root/scripts/xvfb-run.sh" bash "$root/scripts/librecad-save-as.sh" "$work/drawing.dxf" "$out/librecad-2007.dxf" 2007
