#!/usr/bin/env bash
# time-startup.sh [PROGRAM]: times the start of Quarvel to its first window under Xvfb against
# `quarvel --exit` (start-up and self-tests, no window) in the same hyperfine run. The runs share
# one fresh home folder; PROGRAM defaults to the release build of scripts/run.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/src/quarvel}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config
unset QT_QPA_PLATFORM QUARVEL_DATA_DIR
# The window is found by its title, then the program is ended.
first_window="'$program' >/dev/null 2>&1 & p=\$!; xdotool search --sync --onlyvisible --name '^Quarvel\$' >/dev/null; kill \$p; wait \$p 2>/dev/null; true"
exec xvfb-run -a hyperfine --warmup 2 --runs "${RUNS:-10}" \
  -n "first window" "$first_window" \
  -n "exit" "'$program' --exit >/dev/null"
