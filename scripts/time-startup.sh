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
# The main window is found by its title, "<design> - Quarvel, Build <n>" ("[NewFile]" for a new
# design; xdotool matches a POSIX extended expression), then the program is ended. A window that
# never comes fails the run after five minutes instead of waiting for ever.
first_window="'$program' >/dev/null 2>&1 & p=\$!; found=0; timeout 300 xdotool search --sync --onlyvisible --name ' - Quarvel, Build [0-9]+\$' >/dev/null || found=1; kill \$p; wait \$p 2>/dev/null; exit \$found"
exec bash "$root/scripts/xvfb-run.sh" hyperfine --warmup 2 --runs "${RUNS:-10}" \
  -n "first window" "$first_window" \
  -n "exit" "'$program' --exit >/dev/null"
