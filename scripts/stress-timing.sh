#!/usr/bin/env bash
# stress-timing.sh [N]: runs the tests that depend on time or on an X server's drawing N times
# (default 20) on two cores while stress-ng keeps eight CPU workers busy beside them, and lists every
# run that failed. CORES=a,b picks the cores (default 0,1). Not part of CI; uses the test build of
# scripts/test.sh (build/test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (apt-get install stress-ng)" >&2; exit 2; }
cd "$root/build/test"
# The "timing" label, the tests whose clocks were made injectable, those that judge a cost against
# a baseline run beside it or wait on another process, and the Xvfb picture tests.
regex='progress_test|ToolpathManager_test|ToolpathCountdown_test|PolylineSimplify_test|Xvfb|ScreenshotX_test|TraceWindow_test'
regex="$regex|DxfImport_test|SvgReader_test|LinearArray_test|Simulate_test|FileDownloader_test|taskloop_test"
regex="$regex|PostScriptHeap_test|CommandManager_test|FirstShownReport_test"
labelled=$(ctest -N -L '^timing$' | sed -n 's/^ *Test *#[0-9]*: //p' | paste -sd'|')
[ -n "$labelled" ] && regex="$regex|$labelled"
source "$root/scripts/test-env.sh" "$root/build/test"
cores=${CORES:-0,1}
# Niced, so that it loads the machine without starving what else runs there.
nice -n 19 stress-ng --cpu 8 --quiet &
stress=$!
trap 'kill $stress 2>/dev/null || true' EXIT
failed=0
for ((i = 1; i <= runs; ++i)); do
  if taskset -c "$cores" ctest -R "$regex" -j 2 --timeout 900 --output-on-failure >"/tmp/stress-timing-$i.log" 2>&1; then
    echo "run $i: passed ($(grep -o 'out of [0-9]*' "/tmp/stress-timing-$i.log" | head -1) tests)"
  else
    failed=$((failed + 1))
    echo "run $i: FAILED $(tr '\n' ' ' < Testing/Temporary/LastTestsFailed.log) (log /tmp/stress-timing-$i.log)"
  fi
done
echo "$failed of $runs runs failed"
((failed == 0))
