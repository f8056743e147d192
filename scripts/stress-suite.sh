#!/usr/bin/env bash
# stress-suite.sh DIR [RUNS]: runs the whole suite of the build in DIR RUNS times in a row (default
# 3) while stress-ng keeps twice as many CPU workers busy as there are cores, the way CI runs it
# (same environment, a new printed order seed each run). Prints each run's wall and CPU time, seed
# and result, and stops stress-ng when the runs are over. Run it under taskset to use fewer cores:
# nproc, and so the load, follows the affinity. Not part of CI.
set -euo pipefail
dir=$(cd "$1" && pwd)
runs=${2:-3}
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (apt-get install stress-ng)" >&2; exit 2; }
cores=$(nproc)
source "$(dirname "$0")/test-env.sh" "$dir"
stress-ng --cpu $((2 * cores)) --quiet &
stress=$!
trap 'kill $stress 2>/dev/null || true' EXIT
cd "$dir"
failed=0
for ((i = 1; i <= runs; ++i)); do
  export QUARVEL_TEST_ORDER_SEED=$(((RANDOM << 15) | RANDOM))
  log=$dir/stress-suite-$i.log
  TIMEFORMAT="%R %U %S"
  if { time ctest --output-on-failure -j "$cores" --timeout 1800 >"$log" 2>&1; } 2>"$log.time"; then
    result="passed $(grep -o '[0-9]* tests failed out of [0-9]*' "$log")"
  else
    failed=$((failed + 1))
    result="FAILED: $(tr '\n' ' ' <Testing/Temporary/LastTestsFailed.log)"
  fi
  read -r wall user sys <"$log.time"
  echo "run $i: seed $QUARVEL_TEST_ORDER_SEED, wall ${wall}s, CPU ${user}s user + ${sys}s sys, $result (log $log)"
done
echo "$failed of $runs runs failed under stress-ng --cpu $((2 * cores)) on $cores cores"
((failed == 0))
