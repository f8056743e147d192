#!/usr/bin/env bash
# explore-seeds.sh N [FIRST]: runs every test that draws random inputs once for each of N seeds
# (FIRST, FIRST+1, ...; FIRST is 1 unless given) instead of the one seed CI fixes, and lists each
# failing test with the seed that makes it fail (rerun one with QUARVEL_TEST_SEED=<seed> ctest -R <test>).
# Not part of CI: a fault found this way becomes a fixed case of its test. Uses the test build of
# scripts/test.sh (build/test, built if missing); JOBS=n sets ctest's parallelism (default: half the
# cores), ONLY=<regex> keeps only the test files whose name matches among those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:?usage: explore-seeds.sh N [FIRST]}
first=${2:-1}
build="$root/build/test"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON \
    -DQUARVEL_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQUARVEL_CHECK_BENCH=ON
fi

# Test files that draw from the seed, directly or through a helper header of their folder.
cd "$root/tests"
drawing=$(grep -rlE 'MakeRng|TestSeed' --include='*.h' --include='*.cpp' . | grep -v '^./support/testsupport' || true)
units=()
for f in $drawing; do
  case $f in
    *_test.cpp) units+=("$(basename "$f" .cpp)") ;;
    *.h)
      for user in $(grep -rl "\"$(basename "$f")\"" --include='*_test.cpp' . || true); do
        units+=("$(basename "$user" .cpp)")
      done ;;
  esac
done
mapfile -t units < <(printf '%s\n' "${units[@]}" | sort -u | grep -E "${ONLY:-.}")
regex="/($(IFS='|'; echo "${units[*]}"))\$"
echo "${#units[@]} test files draw random inputs; seeds $first..$((first + count - 1))"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
jobs=${JOBS:-$(( ($(nproc) + 1) / 2 ))}
failures=()
cd "$build"
for ((seed = first; seed < first + count; ++seed)); do
  if QUARVEL_TEST_SEED=$seed ctest -R "$regex" -j "$jobs" --timeout 900 >/dev/null 2>&1; then
    echo "seed $seed: passed"
  else
    while read -r line; do
      failures+=("seed $seed: ${line#*:}")
      echo "seed $seed: FAILED ${line#*:}"
    done < Testing/Temporary/LastTestsFailed.log
  fi
done
if ((${#failures[@]})); then
  printf '%s\n' "${#failures[@]} failure(s):" "${failures[@]}"
  exit 1
fi
echo "all $count seeds passed"
