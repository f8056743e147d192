#!/usr/bin/env bash
# explore-seeds.sh N [FIRST]: runs every test case that draws random inputs once for each of N seeds
# (FIRST, FIRST+1, ...; FIRST is 1 unless given) instead of the one seed CI fixes, and lists each
# failing test with the seed that makes it fail (rerun one with QUARVEL_TEST_SEED=<seed> QUARVEL_TEST_ROUNDS=<percent>
# ctest -R <test>).
# Not part of CI: a fault found this way becomes a fixed case of its test. Uses the test build of
# scripts/test.sh (build/test, built if missing); JOBS=n sets ctest's parallelism (default: half the
# cores), ONLY=<regex> keeps only the test files whose name matches among those.
#
# Only the cases that draw run for each seed: the rest of a test file gives the same result for every
# seed. Which cases draw is learnt from a run of the drawing test files whole (each draw names its
# case in QUARVEL_TEST_SEED_LOG) and kept in build/test/Testing/random-cases.tsv until a test program
# is rebuilt; the seeds after that run only those cases (QUARVEL_TEST_CASES). The output of a seed
# that fails stays in build/test/Testing/seeds/seed-<seed>.log. Under ONLY, without a list, every
# seed runs the files whole.
#
# Cases that loop over many draws (mutated files, killed writers, long random runs) keep ROUNDS percent
# of their rounds for each seed (QUARVEL_TEST_ROUNDS, default 10): fifty seeds still draw five times
# what CI's one seed draws, and a seed costs about 40 % less. ROUNDS=100 runs them whole.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:?usage: explore-seeds.sh N [FIRST]}
first=${2:-1}
build="$root/build/test"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  source "$root/scripts/test-options.sh"
  bash "$root/scripts/build.sh" "$build" "${quarvel_test_options[@]}"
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
regexOf() { echo "/($(IFS='|'; echo "$*"))\$"; }

source "$root/scripts/test-env.sh" "$build"
# Every run below sets its own seed.
unset QUARVEL_TEST_SEED
export QUARVEL_TEST_ROUNDS=${ROUNDS:-10}
jobs=${JOBS:-$(( ($(nproc) + 1) / 2 ))}
cd "$build"
mkdir -p Testing/seeds
list=Testing/random-cases.tsv
learnt=Testing/seeds/learning.tsv
# The list is learnt again once any test program is newer than it.
learning() { [ ! -s "$list" ] || [ -n "$(find tests -maxdepth 1 -type f -executable -newer "$list" -print -quit)" ]; }
if learning; then
  echo "${#units[@]} test files draw random inputs; learning their drawing cases first"
  rm -f "$learnt"
fi

failures=()
for ((seed = first; seed < first + count; ++seed)); do
  log="Testing/seeds/seed-$seed.log"
  start=$SECONDS
  if learning; then
    run=(env QUARVEL_TEST_SEED_LOG="$PWD/$learnt" ctest -R "$(regexOf "${units[@]}")")
  else
    mapfile -t files < <(cut -f1 "$list" | sed 's/\.cpp$//' | sort -u | grep -E "${ONLY:-.}")
    cut -f2 "$list" | sort -u > Testing/seeds/cases.txt
    run=(env QUARVEL_TEST_CASES="$PWD/Testing/seeds/cases.txt" ctest -R "$(regexOf "${files[@]}")")
  fi
  if QUARVEL_TEST_SEED=$seed "${run[@]}" -j "$jobs" --timeout 900 --output-on-failure >"$log" 2>&1; then
    echo "seed $seed: passed ($((SECONDS - start)) s)"
    rm -f "$log"
    # A list learnt under ONLY misses the other files: it is not kept.
    if [ -s "$learnt" ] && [ -z "${ONLY:-}" ] && learning; then
      sort -u "$learnt" > "$list"
      rm -f "$learnt"
      echo "$(cut -f2 "$list" | sort -u | wc -l) cases in $(cut -f1 "$list" | sort -u | wc -l) test files draw; the next seeds run only those"
    fi
  else
    while read -r line; do
      failures+=("seed $seed: ${line#*:}")
      echo "seed $seed: FAILED ${line#*:} ($((SECONDS - start)) s, output in build/test/$log)"
    done < Testing/Temporary/LastTestsFailed.log
  fi
done
if ((${#failures[@]})); then
  printf '%s\n' "${#failures[@]} failure(s):" "${failures[@]}"
  exit 1
fi
echo "all $count seeds passed"
