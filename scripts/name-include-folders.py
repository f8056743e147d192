#!/usr/bin/env python3
"""Rewrites bare includes of the shape and tracing libraries to name their folder, as the core's
do: "PathGeometry.h" becomes "cad2d/PathGeometry.h", "Trace.h" becomes "richtrace/Trace.h".
Safe to run again (after a merge, say): includes that already name a folder are left alone, and so
is a bare include that a file next to the including one answers. The files it changes are
formatted again, since the new names sort elsewhere."""
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
libraries = {'cad2d': 'libcad2d/src', 'richtrace': 'libs/richtrace/src'}
owner = {}
for prefix, folder in libraries.items():
    for name in os.listdir(os.path.join(root, folder)):
        if name.endswith('.h'):
            owner[name] = (prefix, os.path.join(root, folder))

include = re.compile(r'^(\s*#\s*include\s+")([^"/]+)(".*)$')
changed = 0
edited_files = []
for top in ['libs', 'libcad2d', 'src', 'tests', 'bench']:
    for d, _, files in os.walk(os.path.join(root, top)):
        for f in files:
            if not f.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(d, f)
            with open(path, encoding='utf-8') as fh:
                lines = fh.read().split('\n')
            edited = False
            for i, line in enumerate(lines):
                m = include.match(line)
                if not m or m.group(2) not in owner:
                    continue
                prefix, folder = owner[m.group(2)]
                # A neighbour of the same name wins for a quoted include, unless the neighbour is
                # the library's own header.
                if os.path.samefile(d, folder) or not os.path.exists(os.path.join(d, m.group(2))):
                    lines[i] = f'{m.group(1)}{prefix}/{m.group(2)}{m.group(3)}'
                    edited = True
                    changed += 1
            if edited:
                with open(path, 'w', encoding='utf-8') as fh:
                    fh.write('\n'.join(lines))
                edited_files.append(path)
# The renamed lines move within their include blocks.
if edited_files:
    subprocess.run(['clang-format', '-i'] + edited_files, check=True)
print(f'{changed} include(s) now name their folder', file=sys.stderr)
