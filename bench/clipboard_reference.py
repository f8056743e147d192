# Python's json on the clipboard bytes bench_clipboard writes (10k path elements of 100 nodes):
# json.loads + compact, sorted json.dumps, the baseline of BM_CopyPaste.
import json, os, tempfile, time

with open(os.path.join(tempfile.gettempdir(), "quarvel_clipboard.json"), "rb") as f:
    raw = f.read()
best = None
for _ in range(3):
    t = time.perf_counter()
    data = json.loads(raw)
    json.dumps(data, separators=(",", ":"), sort_keys=True)
    elapsed = time.perf_counter() - t
    best = elapsed if best is None else min(best, elapsed)
print(f"{len(data['elements'])} elements, {len(raw) / 1e6:.1f} MB: loads + dumps {best * 1000:.0f} ms")
