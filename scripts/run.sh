#!/usr/bin/env bash
# Installs what is missing, builds Quarvel and runs it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF
exec "$root/build/release/src/quarvel" "$@"
