# scipy's grey_dilation computing the heights of bench/drop_cutter.cpp's BM_PointsOnlyGrid: the
# flat cutter of radius 3 mm over every vertex of the 501 x 501 wavy grid at 0.2 mm cells; then
# those of BM_HeightGrid1000, the same wave on 1000 x 1000 nodes at 0.1 mm.
import time
import numpy as np
from scipy import ndimage

n, cell, R = 501, 0.2, 3.0
y, x = np.mgrid[0:n, 0:n] * cell
z = 2.0 * np.sin(x * 0.21) * np.cos(y * 0.17) + 0.05 * x
k = int(R // cell)
yy, xx = np.mgrid[-k:k + 1, -k:k + 1] * cell
foot = np.hypot(xx, yy) <= R
best = None
for _ in range(3):
    t = time.perf_counter()
    h = ndimage.grey_dilation(z, footprint=foot, mode='constant', cval=-1e9)
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(f"grey_dilation {n}x{n}, footprint {foot.sum()} cells: {best * 1000:.1f} ms, "
      f"{n * n / best / 1e6:.2f} M heights/s")

# BM_HeightGrid1000: the same wave on 1000 x 1000 nodes at 0.1 mm, flat cutter of radius 3 mm.
n, cell = 1000, 0.1
y, x = np.mgrid[0:n, 0:n] * cell
z = 2.0 * np.sin(x * 0.21) * np.cos(y * 0.17) + 0.05 * x
yy, xx = np.mgrid[-30:31, -30:31] * 0.1
foot = np.hypot(xx, yy) <= R
best = None
for _ in range(3):
    t = time.perf_counter()
    h = ndimage.grey_dilation(z, footprint=foot, mode='constant', cval=-1e9)
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(f"grey_dilation {n}x{n} at 0.1 mm, footprint {foot.sum()} cells: {best * 1000:.1f} ms, "
      f"{n * n / best / 1e6:.2f} M heights/s")
