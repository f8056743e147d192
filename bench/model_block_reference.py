# Python's zlib on the raw relief cells bench_model_block leaves in the temp folder: the baseline of
# BM_SaveModelBlock (compress, level 9) and BM_LoadModelBlock (decompress).
import os, tempfile, time, zlib

for mb in (2, 20, 200):
    path = os.path.join(tempfile.gettempdir(), f"quarvel_relief_{mb}.raw")
    if not os.path.exists(path):
        continue
    with open(path, "rb") as f:
        raw = f.read()
    t = time.perf_counter()
    packed = zlib.compress(raw, 9)
    t_pack = time.perf_counter() - t
    t = time.perf_counter()
    zlib.decompress(packed)
    t_unpack = time.perf_counter() - t
    print(f"{mb} MB: compress {t_pack * 1000:.0f} ms ({mb / t_pack:.1f} MB/s, {len(packed) / 1e6:.1f} MB), "
          f"decompress {t_unpack * 1000:.0f} ms ({mb / t_unpack:.1f} MB/s)")
