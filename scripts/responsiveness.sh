#!/usr/bin/env bash
# responsiveness.sh [RUNS]: builds the program and the journey tests in Release (build/bench) and
# prints the medians of RUNS (5) runs of the window's responsiveness figures: the event loop's
# longest stall and the GUI thread's longest busy stretch while the sign's V-carve and a 3D finish
# calculate, the cancel times, the time the saved sign takes to open, and start to first window.
# Pinned to the cores in CPUS (default 2-5) with taskset, so that other work on the machine
# disturbs less. The limits: stalls under 100 ms, cancels under 250 ms, opening and first window
# under 1000 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
cpus=${CPUS:-2-5}
build=$root/build/bench
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
generator=()
if [ ! -f "$build/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target quarvel app_journeys_tests >/dev/null

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
for ((i = 1; i <= runs; i++)); do
  QUARVEL_RESPONSIVENESS_OUT=$figures taskset -c "$cpus" "$build/tests/app_journeys_tests" \
    "--test-case=responsiveness timing*" >/dev/null || echo "run $i: a limit was missed" >&2
done
taskset -c "$cpus" bash "$root/scripts/xvfb-run.sh" python3 "$root/scripts/firstwindow.py" "$build/src/quarvel" "$runs" >>"$figures"

python3 - "$figures" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    name, value = line.split()
    values.setdefault(name, []).append(float(value))
for name, v in values.items():
    print('%-22s median %8.1f   (%s)' % (name, statistics.median(v), ' '.join('%.1f' % x for x in v)))
PY
