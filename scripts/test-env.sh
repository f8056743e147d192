# The environment every run of the suite shares (sourced with the build folder as $1): sanitizers
# stop at the first report, Qt draws offscreen, random inputs are fixed so that a run can be
# replayed (set QUARVEL_TEST_SEED to explore others), and the screenshots of the tests under Xvfb
# are kept in the build folder for CI to pick up as artefacts. The folder is made absolute: the
# tests run in another working folder than the one this was sourced from.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
export QUARVEL_TEST_SEED=${QUARVEL_TEST_SEED:-20261214}
QUARVEL_SCREENSHOT_DIR=${QUARVEL_SCREENSHOT_DIR:-$1/screenshots}
mkdir -p "$QUARVEL_SCREENSHOT_DIR"
export QUARVEL_SCREENSHOT_DIR=$(cd "$QUARVEL_SCREENSHOT_DIR" && pwd)
