#!/usr/bin/env bash
# Builds the tree with ThreadSanitizer and runs the tests of the threaded units (pool, loops,
# progress, ids, and every test file whose name is given as a regular expression).
#   scripts/tsan.sh                 the default set
#   scripts/tsan.sh 'relief|drop'   ctest names matching the expression
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_TSAN=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
# die_after_fork=0: the killed-save test forks children that only save and are killed.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$root/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
pattern=${1:-'ThreadPool|taskloop|progress|threadname|uniqueid|entity|changecount|PolylineSimplify'}
cd "$root/build/tsan"
ctest --output-on-failure -j "$(nproc)" --timeout 900 -R "$pattern" -LE gl
