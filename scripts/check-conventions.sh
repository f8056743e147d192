#!/usr/bin/env bash
# The conventions a machine can check beyond formatting: no include climbs a layer, no plain
# assert in our sources (VX_REQUIRE holds in every build type), and no test sets a process-wide
# hook by hand (one whose restore a failed REQUIRE skips leaks into the cases after it).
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
# A hook is a std::function alias with a setter that takes one and returns the one before.
hook_types=$(git ls-files -- 'src/*.h' | xargs grep -hzPo 'using \K\w+(?= =\s*std::function)' | tr '\0' '\n' |
             sort -u | paste -sd'|')
hook_setters=$(git ls-files -- 'src/*.h' |
               xargs grep -hPo "^\s*(static )?((\w+::)?($hook_types)) \Kset[A-Z]\w*(?=\(\2 \w+\);)" |
               sort -u | paste -sd'|')
if [ -n "$hook_setters" ] &&
   git grep -nE "(^|[^_[:alnum:]])($hook_setters) *\(" -- 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h'; then
  echo "a test sets a hook above by hand: install it with tsupport::ScopedHook (tests/support/scopedhook.h)" >&2
  exit 1
fi
echo "conventions: every test hook through its guard"
