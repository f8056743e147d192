#!/usr/bin/env bash
# The conventions a machine can check beyond formatting: no include climbs a layer, and no plain
# assert in our sources (VX_REQUIRE holds in every build type).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/check-layers.sh
if git grep -nE '(^|[^_[:alnum:]])assert *\(|#include <cassert>|#include <assert.h>' -- \
     'libs/*.cpp' 'libs/*.h' 'libcad2d/*.cpp' 'libcad2d/*.h' 'src/*.cpp' 'src/*.h'; then
  echo "plain assert above: use VX_REQUIRE from base/require.h" >&2
  exit 1
fi
echo "conventions: no plain assert"
