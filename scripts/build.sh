#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures the tree into DIR with Ninja and builds it. The
# configure step runs every time, so changed options always reach the build (it is quick when
# nothing changed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
generator=()
if [ ! -f "$dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S "$root" -B "$dir" "${generator[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
