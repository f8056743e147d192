#!/usr/bin/env python3
"""make-library-db.py OUT.db ROOT: builds the design-element library database from the SVG files
under ROOT/<Category>/<name>.svg: one row per drawing in the table "elements" (name, data), the name
as "./<Category>/<name>.svg" and the data the file's bytes."""
import os
import sqlite3
import sys


def main():
    out, root = sys.argv[1], sys.argv[2]
    rows = []
    for category in sorted(os.listdir(root)):
        folder = os.path.join(root, category)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.lower().endswith(".svg"):
                with open(os.path.join(folder, name), "rb") as f:
                    rows.append(("./%s/%s" % (category, name), f.read()))
    # Written beside the target and moved into place, so a failed run leaves no half database.
    tmp = out + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    con = sqlite3.connect(tmp)
    con.execute("CREATE TABLE elements (name TEXT PRIMARY KEY, data BLOB NOT NULL)")
    con.executemany("INSERT INTO elements (name, data) VALUES (?, ?)", rows)
    con.commit()
    con.close()
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
