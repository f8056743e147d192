#!/usr/bin/env bash
# Installs what is missing, checks formatting and layers, builds everything with AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings are errors), compiles the benchmarks without linking
# them, and runs every test once, cases shuffled with a printed seed (QUARVEL_TEST_ORDER_SEED=N
# replays an order).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-format.sh"
bash "$root/scripts/check-conventions.sh"
source "$root/scripts/test-options.sh"
bash "$root/scripts/build.sh" "$root/build/test" "${quarvel_test_options[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
export QUARVEL_TEST_ORDER_SEED=${QUARVEL_TEST_ORDER_SEED:-$(( (RANDOM << 15) | RANDOM ))}
echo "test order seed: QUARVEL_TEST_ORDER_SEED=$QUARVEL_TEST_ORDER_SEED"
# Random inputs are fixed here so that a CI run is reproducible; run a test executable alone (or set
# QUARVEL_TEST_SEED) to explore other inputs.
export QUARVEL_TEST_SEED=${QUARVEL_TEST_SEED:-20261214}
echo "random input seed: QUARVEL_TEST_SEED=$QUARVEL_TEST_SEED"
# The screenshots of the tests under Xvfb are kept here for CI to pick up as artefacts.
export QUARVEL_SCREENSHOT_DIR=${QUARVEL_SCREENSHOT_DIR:-$root/build/test/screenshots}
mkdir -p "$QUARVEL_SCREENSHOT_DIR"
cd "$root/build/test"
# The limit only catches a hung test: the slowest take about four minutes on a busy machine, and the
# children started under Xvfb give up a little before it (kChildGuardMs) so that their output shows.
ctest --output-on-failure -j "$(nproc)" --timeout 1800
