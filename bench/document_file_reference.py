# Python's sqlite3, zlib and json writing and reading the items bench_document_file saved (left in
# the temp folder as JSON lines): the baseline of BM_SaveDocument and BM_LoadDocument. The write
# makes the same tables, stores each item's JSON re-serialised indented with sorted keys and
# compressed when that is shorter, in one transaction, and compacts the file; the read inflates
# and parses every item.
import json, os, sqlite3, tempfile, time, zlib

SCHEMA = """
CREATE TABLE metadata(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE sqlar(name TEXT PRIMARY KEY, mode INT, mtime INT DEFAULT CURRENT_TIMESTAMP, sz INT, data BLOB);
CREATE TABLE params(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE items(id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT UNIQUE, name TEXT, type TEXT,
    version TEXT, sz INT, data BLOB);
CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, time INT DEFAULT CURRENT_TIMESTAMP, type TEXT,
    name TEXT, data TEXT);
"""

tmp = tempfile.gettempdir()
with open(os.path.join(tmp, "quarvel_document_bench_items.jsonl"), encoding="utf-8") as f:
    items = [json.loads(line) for line in f]
objects = [(uuid, kind, name, json.loads(text)) for uuid, kind, name, text in items]
path = os.path.join(tmp, "quarvel_document_bench_reference.qvd")


def pack(raw):
    z = zlib.compress(raw)
    return z if len(z) < len(raw) else raw


def write():
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    with db:
        for key in range(31):
            db.execute("INSERT INTO params VALUES (?, ?)", ("param%d" % key, "1"))
        for uuid, kind, name, obj in objects:
            raw = json.dumps(obj, indent=4, sort_keys=True).encode("utf-8")
            db.execute("INSERT INTO items (uuid, name, type, version, sz, data) VALUES (?, ?, ?, 'J1', ?, ?)",
                       (uuid, name, kind, len(raw), pack(raw)))
    db.execute("VACUUM")
    db.close()


def read():
    db = sqlite3.connect(path)
    count = 0
    for kind in ("layer", "element", "toolpath_group", "toolpath"):
        for data, sz in db.execute("SELECT data, sz FROM items WHERE type=? ORDER BY id", (kind,)):
            raw = data if len(data) == sz else zlib.decompress(data)
            json.loads(raw)
            count += 1
    db.close()
    return count


def best(fn, clock, runs=5):
    times = []
    for _ in range(runs):
        t = clock()
        fn()
        times.append(clock() - t)
    return min(times) * 1000


# Wall time, and CPU time, which is what a loaded machine does not distort.
for label, clock in (("wall", time.perf_counter), ("CPU", time.process_time)):
    print(f"{len(objects)} items, {label}: write {best(write, clock):.1f} ms, read {best(read, clock):.1f} ms")
