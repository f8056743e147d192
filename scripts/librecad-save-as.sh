#!/bin/bash
# Saves a DXF through LibreCAD's own "Save as" dialog, to get files written by a real CAD program
# for the import tests (tests/app/import/fixtures). Run by hand under Xvfb:
#   bash scripts/xvfb-run.sh bash scripts/librecad-save-as.sh in.dxf out.dxf R12
# The format is "2007" (LibreCAD's default) or "R12". Needs librecad, xdotool and ImageMagick.
set -euo pipefail
src=$(realpath "$1")
out=$(realpath -m "$2")
format=${3:-2007}
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME=$home librecad "$src" >/dev/null 2>&1 &
pid=$!
waitwin() {
  for _ in $(seq 120); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.5
  done
  echo "no window named $1" >&2
  return 1
}
# A first start asks for units and language.
if w=$(waitwin "Welcome"); then xdotool windowactivate --sync "$w" 2>/dev/null || true; xdotool key Return; fi
main=$(waitwin "$(basename "$src")")
sleep 2
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+f; sleep 0.5; xdotool key a
dialog=$(waitwin "Save Drawing As")
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "$out"
if [ "$format" = R12 ]; then
  # The type list: 2007, 2004, 2000, R14, R12, ...
  xdotool mousemove --window "$dialog" 314 390 click 1; sleep 0.5
  xdotool key Down Down Down Down Return; sleep 0.5
fi
xdotool mousemove --window "$dialog" 578 360 click 1
for _ in $(seq 60); do [ -s "$out" ] && break; sleep 0.5; done
sleep 1
[ -s "$out" ] || { echo "LibreCAD wrote nothing" >&2; exit 1; }
