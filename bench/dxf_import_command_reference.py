# The DXF import command's drawing and its baseline. "make PATH" writes 20,000 entities with ezdxf
# (lines, circles, arcs, bulged polylines and splines on ten layers); "time PATH" reads it with
# ezdxf's readfile and flattens every entity's make_path to 0.001, printing the best of three in
# seconds.
import sys, time, random
import ezdxf
from ezdxf import path

mode, file = sys.argv[1], sys.argv[2]
if mode == "make":
    random.seed(20261215)
    doc = ezdxf.new(units=4)
    msp = doc.modelspace()
    for k in range(10):
        doc.layers.new("L%d" % k)
    def layer():
        return {"layer": "L%d" % random.randrange(10)}
    def point():
        return (random.uniform(0, 1000), random.uniform(0, 1000))
    for _ in range(8000):
        msp.add_line(point(), point(), dxfattribs=layer())
    for _ in range(4000):
        msp.add_circle(point(), random.uniform(0.5, 50), dxfattribs=layer())
    for _ in range(4000):
        a = random.uniform(0, 360)
        msp.add_arc(point(), random.uniform(0.5, 50), a, a + random.uniform(10, 300), dxfattribs=layer())
    for _ in range(3000):
        x, y = point()
        pts = [(x + random.uniform(0, 40), y + random.uniform(0, 40), 0, 0, random.uniform(-1, 1)) for _ in range(8)]
        msp.add_lwpolyline(pts, format="xyseb", close=random.random() < 0.5, dxfattribs=layer())
    for _ in range(1000):
        x, y = point()
        msp.add_open_spline([(x + 10 * i, y + random.uniform(-20, 20)) for i in range(7)], dxfattribs=layer())
    doc.saveas(file)
    sys.exit(0)

best = None
for _ in range(3):
    t = time.perf_counter()
    doc = ezdxf.readfile(file)
    points = 0
    for e in doc.modelspace():
        points += len(list(path.make_path(e).flattening(0.001)))
    elapsed = time.perf_counter() - t
    best = elapsed if best is None else min(best, elapsed)
print("%.6f %d" % (best, points))
