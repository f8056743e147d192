#!/usr/bin/env bash
# compile-cost.sh DIR [TARGETS...]: a cold build (compiler cache off) of the test configuration in
# DIR, every compile and link timed on its own, then the CPU sums (user + system) by kind of unit
# and the costliest units. CPU sums compare across runs on a busy machine; wall times do not.
# JOBS=n sets the parallelism (default 4); OBJECTS=1 compiles the object files only (no links),
# OBJECTS=<regex> those whose path matches (e.g. 'tests/CMakeFiles/vx_base_tests\.dir/');
# KEEP=1 keeps DIR afterwards (it is deleted otherwise: a cold build folder is several GB).
# Without TARGETS everything is built. The logs (configure, build, units) are kept beside DIR.
# OPTIONS="-DNAME=VALUE ..." adds configure options (e.g. -DQUARVEL_TEST_BATCH=OFF to compare).
set -euo pipefail
if [ "${1:-}" = "--unit" ]; then
  # Launcher mode: run one compile or link and append "user sys wall output" to the log.
  shift
  out=?
  prev=
  for a in "$@"; do
    if [ "$prev" = "-o" ]; then out=$a; fi
    prev=$a
  done
  exec /usr/bin/time -a -o "$QUARVEL_UNIT_LOG" -f "%U %S %e $out" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: compile-cost.sh DIR [TARGETS...]}
shift
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
if [ -e "$dir" ]; then
  echo "$dir exists: a cold build needs a fresh folder" >&2
  exit 2
fi
export QUARVEL_UNIT_LOG=$dir.units.log CCACHE_DISABLE=1
rm -f "$QUARVEL_UNIT_LOG"
self="$root/scripts/compile-cost.sh"
# CCACHE_PROGRAM is the launcher the top CMakeLists installs; here it is this script.
source "$root/scripts/test-options.sh"
cmake -S "$root" -B "$dir" -G Ninja "${quarvel_test_options[@]}" "-DCCACHE_PROGRAM=$self;--unit" \
  "-DCMAKE_CXX_LINKER_LAUNCHER=$self;--unit" ${OPTIONS:+$OPTIONS} >"$dir.configure.log" 2>&1 ||
  { tail -30 "$dir.configure.log"; exit 1; }
targets=("$@")
if [ "${OBJECTS:-0}" != 0 ] && [ ${#targets[@]} -eq 0 ]; then
  pattern=$OBJECTS
  if [ "$pattern" = 1 ]; then pattern=.; fi
  mapfile -t targets < <(ninja -C "$dir" -t targets all | grep -E '\.o: ' | cut -d: -f1 | grep -E -- "$pattern")
fi
/usr/bin/time -f "whole build: user %U s, system %S s, wall %e s" ninja -C "$dir" -j "${JOBS:-4}" "${targets[@]}" >"$dir.build.log" 2>&1 ||
  { tail -30 "$dir.build.log"; exit 1; }
tail -1 "$dir.build.log"
python3 - "$QUARVEL_UNIT_LOG" <<'EOF'
import collections, re, sys
units = {}
for line in open(sys.argv[1]):
    p = line.split()
    if len(p) >= 4 and re.match(r"^[\d.]+$", p[0]):
        units[p[3]] = float(p[0]) + float(p[1])  # a unit run again keeps its last time

def kind(name):
    if not name.endswith(".o"):
        return "links"
    if "_autogen/" in name or "/qrc_" in name:
        return "moc and resources"
    for prefix, k in (("tests/", "tests"), ("bench/", "benchmarks"), ("src/", "application")):
        if name.startswith(prefix):
            return k
    return "core, shapes, tracing"

sums, counts = collections.Counter(), collections.Counter()
for name, cpu in units.items():
    sums[kind(name)] += cpu
    counts[kind(name)] += 1
total = sum(sums.values())
print(f"{len(units)} steps, {total / 60:.1f} min CPU (user + system)")
for k, s in sums.most_common():
    print(f"  {k:24} {counts[k]:5} steps {s / 60:7.1f} min {100 * s / total:5.1f} %")
print("costliest steps (s CPU):")
for name, cpu in sorted(units.items(), key=lambda x: -x[1])[:25]:
    print(f"  {cpu:7.1f}  {name}")
EOF
if [ "${KEEP:-0}" != 1 ]; then rm -rf "$dir"; fi
