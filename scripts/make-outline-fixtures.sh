#!/bin/bash
# Remakes tests/app/docfile/fixtures/librecad-outline-NN.dxf: ten of the outline drawings of
# scripts/make-dxf-outlines.py (the rest the tests write with ezdxf themselves), opened in LibreCAD
# and saved through its own "Save as" dialog, 2007 or R12 (the inch drawings as 2007, which keeps
# $INSUNITS). Run by hand (needs librecad, xdotool, xvfb-run and python3-ezdxf):
#   bash scripts/make-outline-fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/tests/app/docfile/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# LibreCAD asks before writing over a file, and the save script takes any file there as written.
rm -f "$out"/librecad-outline-*.dxf
/usr/bin/python3 "$root/scripts/make-dxf-outlines.py" "$work" 0 30
for k in 00 03 06 09 12 15 18 21 25 28; do
  format=2007
  case $k in 03|09|15|21) format=R12 ;; esac
  bash "$root/scripts/xvfb-run.sh" bash "$root/scripts/librecad-save-as.sh" \
    "$work/outline-$k.dxf" "$out/librecad-outline-$k.dxf" "$format"
done
