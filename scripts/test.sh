#!/usr/bin/env bash
# Installs what is missing, checks formatting and layers, builds everything with AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings are errors), compiles the benchmarks without linking
# them, and runs every test once, cases shuffled with a printed seed (QUARVEL_TEST_ORDER_SEED=N
# replays an order).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --tests
bash "$root/scripts/check-format.sh"
bash "$root/scripts/check-conventions.sh"
source "$root/scripts/test-options.sh"
bash "$root/scripts/build.sh" "$root/build/test" "${quarvel_test_options[@]}"
source "$root/scripts/test-env.sh" "$root/build/test"
export QUARVEL_TEST_ORDER_SEED=${QUARVEL_TEST_ORDER_SEED:-$(( (RANDOM << 15) | RANDOM ))}
echo "test order seed: QUARVEL_TEST_ORDER_SEED=$QUARVEL_TEST_ORDER_SEED"
echo "random input seed: QUARVEL_TEST_SEED=$QUARVEL_TEST_SEED"
cd "$root/build/test"
# The limit only catches a hung test: the slowest take about four minutes on a busy machine, and the
# children started under Xvfb give up a little before it (kChildGuardMs) so that their output shows.
ctest --output-on-failure -j "$(nproc)" --timeout 1800
