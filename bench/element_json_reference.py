# Python's json on the text bench_element_json writes (10k path elements of 100 nodes): the
# baseline of BM_WriteElements (json.dumps) and BM_ReadElements (json.loads).
import json, os, tempfile, time

with open(os.path.join(tempfile.gettempdir(), "quarvel_elements.json"), "rb") as f:
    text = f.read()
best_load = best_dump = None
for _ in range(3):
    t = time.perf_counter()
    data = json.loads(text)
    t_load = time.perf_counter() - t
    t = time.perf_counter()
    json.dumps(data, separators=(",", ":"))
    t_dump = time.perf_counter() - t
    best_load = t_load if best_load is None else min(best_load, t_load)
    best_dump = t_dump if best_dump is None else min(best_dump, t_dump)
print(f"{len(data)} elements, {len(text) / 1e6:.1f} MB: json.loads {best_load * 1000:.0f} ms, "
      f"json.dumps {best_dump * 1000:.0f} ms")
