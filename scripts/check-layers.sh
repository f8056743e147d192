#!/usr/bin/env bash
# Lists every #include that climbs a layer, or names a shape or tracing header without its folder,
# and fails when there is one. Layers, bottom to top:
#   core:  base < geom < poly < machining < operations < mops   (libs/vx/src/<layer>)
#   then:  cad2d (libcad2d/src) < richtrace (libs/richtrace/src) < the application (src/<folder>)
# A core file may include its own layer and those below; cad2d and richtrace only the core and
# what stands below them; nothing below the application includes an application header.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
exec python3 - <<'PY'
import os, re, sys
core = ['base', 'geom', 'poly', 'machining', 'operations', 'mops']
app = ['nesting', 'undo', 'svg', 'import', 'widgets', 'relief', 'tools', 'elements', 'shell', 'toolpaths', 'simulation', 'canvas',
       'document', 'actions', 'layerui', 'forms', 'toolui', 'library', 'posts', 'links', 'dialogs', 'docfile', 'panes', 'commands', 'app']
rank = {n: i for i, n in enumerate(core)}
rank['cad2d'] = len(core)
rank['richtrace'] = len(core) + 1
for i, n in enumerate(app):
    rank['app/' + n] = len(core) + 2 + i

def layer_of_file(path):
    parts = path.split('/')
    if parts[:3] == ['libs', 'vx', 'src'] and len(parts) > 4:
        return parts[3]
    if parts[:2] == ['libcad2d', 'src']:
        return 'cad2d'
    if parts[:3] == ['libs', 'richtrace', 'src']:
        return 'richtrace'
    if parts[0] == 'src' and len(parts) > 2:
        return 'app/' + parts[1]
    return None

# Every file below a library's folder, as its include names it after the library's name.
def files_below(top):
    found = set()
    for d, _, files in os.walk(top):
        found.update(os.path.relpath(os.path.join(d, f), top) for f in files)
    return found

cad2d = files_below('libcad2d/src')
trace = files_below('libs/richtrace/src')
# A header's bare name, which would name no folder.
bare = {os.path.basename(n) for n in cad2d | trace}
def layer_of_include(name):
    first = name.split('/')[0]
    if first in rank and first in core:
        return first
    if '/' in name and 'app/' + first in rank and os.path.isdir('src/' + first):
        return 'app/' + first
    rest = name.split('/', 1)[1] if '/' in name else None
    if first == 'cad2d' and rest in cad2d:
        return 'cad2d'
    if first == 'richtrace' and rest in trace:
        return 'richtrace'
    return None

bad = []
inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
for top in ['libs/vx/src', 'libcad2d/src', 'libs/richtrace/src', 'src']:
    for d, _, files in os.walk(top):
        for f in files:
            if not f.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(d, f)
            me = layer_of_file(path)
            if me is None:
                continue
            for no, line in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
                m = inc.match(line)
                if not m:
                    continue
                # The shape and tracing headers are named with their folder, as the core's are
                # (scripts/name-include-folders.py rewrites bare ones).
                if m.group(1) in bare:
                    bad.append(f'{path}:{no}: {m.group(1)} names no folder')
                    continue
                other = layer_of_include(m.group(1))
                if other is None or other == me:
                    continue
                # Application folders sit side by side in a fixed order; the core and the shape
                # libraries below them.
                if rank[other] > rank[me]:
                    bad.append(f'{path}:{no}: {me} includes {m.group(1)} ({other})')
for b in bad:
    print(b)
if bad:
    print(f'{len(bad)} include(s) climb a layer or name no folder', file=sys.stderr)
    sys.exit(1)
print('layers: no include climbs')
PY
