#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (the repo's .clang-format) makes of
# it; lists those files. `scripts/check-format.sh --fix` rewrites them in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
                     while read -r f; do [ -f "$f" ] && echo "$f"; done)
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed: run scripts/install-deps.sh --tests (Debian package clang-format)" >&2
  exit 1
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format process per batch of files; every differing file is named in its warnings. A
# batch that clang-format could not check at all (not its formatting warnings) is a failure of its own.
status=0
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run 2>&1) ||
  status=$?
if ((status)); then
  printf '%s\n' "$report" | grep -v -- '-Wclang-format-violations\]$' | head -20 >&2
  echo "clang-format failed (exit status $status)" >&2
  exit 1
fi
bad=$(printf '%s\n' "$report" |
      sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: .*\[-Wclang-format-violations\]$/\1/p' | sort -u)
if [ -n "$bad" ]; then
  printf 'not formatted: %s\n' $bad
  echo "run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "format: clean (${#files[@]} files)"
