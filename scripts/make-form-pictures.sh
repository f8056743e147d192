#!/bin/bash
# Renders the forms' picture buttons from their drawings: each resources/forms/<name>.svg becomes
# <name>.png (32 px) and <name>@2x.png (64 px) beside it. Run after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/forms"
for svg in *.svg; do
    name="${svg%.svg}"
    rsvg-convert -w 32 -h 32 "$svg" -o "$name.png"
    rsvg-convert -w 64 -h 64 "$svg" -o "$name@2x.png"
done
