#!/bin/bash
# Renders the pictures of the forms and dialogs from their drawings: each <name>.svg becomes
# <name>.png and <name>@2x.png beside it, at the size the folder's pictures are shown (the forms'
# picture buttons 32 px, the dialogs' pictures 60 px, the simulation form's playback icons and the
# design pane's command buttons 32 px).
# Run after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources"
render() { # folder size
    local folder=$1 size=$2
    for svg in "$folder"/*.svg; do
        local name="${svg%.svg}"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$name.png"
        rsvg-convert -w $((size * 2)) -h $((size * 2)) "$svg" -o "$name@2x.png"
    done
}
render forms 32
render dialogs 60
render icons 32
render panes 32
