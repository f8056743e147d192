# The baseline of bench_svg_thumbnail: librsvg renders the same drawings at 250 pixels in one
# process. Usage: python3 svg_thumbnail_reference.py DIR (the drawings the benchmark wrote there).
import glob
import sys
import time

import gi
gi.require_version('Rsvg', '2.0')
gi.require_foreign('cairo')
from gi.repository import Rsvg
import cairo

texts = [open(f, 'rb').read() for f in sorted(glob.glob(sys.argv[1] + '/*.svg'))]
viewport = Rsvg.Rectangle()
viewport.x, viewport.y, viewport.width, viewport.height = 0.0, 0.0, 250.0, 250.0
best = None
for _ in range(3):
    start = time.process_time()
    for text in texts:
        handle = Rsvg.Handle.new_from_data(text)
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 250, 250)
        handle.render_document(cairo.Context(surface), viewport)
    elapsed = time.process_time() - start
    best = elapsed if best is None else min(best, elapsed)
print('%d drawings: %.1f ms' % (len(texts), best * 1000))
