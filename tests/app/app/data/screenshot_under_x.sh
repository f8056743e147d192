#!/usr/bin/env bash
# Runs under xvfb-run: starts the program, takes a screenshot with F12 through its save dialog and
# one with Ctrl+F12 onto the clipboard, and prints what outside tools measure of them.
# Arguments: the program, a scratch folder.
set -uo pipefail
program=$1
work=$2
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config QT_QPA_PLATFORM=xcb
unset QUARVEL_DATA_DIR QUARVEL_RESOURCES_DIR
mkdir -p "$HOME"

"$program" >"$work/program.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; kill $cover 2>/dev/null' EXIT
cover=

# How long any one wait may take: a machine under load can take minutes over the start of a
# sanitizer build, and a window that never comes is still found out well inside the test's limit.
limit=300
wait_for_window() { # name → window id, empty after $limit s
  local end=$((SECONDS + limit))
  while ((SECONDS < end)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then echo "$id"; return; fi
    sleep 0.1
  done
}

win=$(wait_for_window "Quarvel, Build")
[ -n "$win" ] || { echo "no window"; exit 1; }
# The window goes where the cover will lie over it.
xdotool windowmove --sync "$win" 0 0
xdotool windowsize --sync "$win" 900 600
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window $WIDTH $HEIGHT"
# The reference is taken once the window has settled: drawn (not one flat colour, as before its
# first frame) and two pictures in a row alike (a loaded machine can take many seconds over the
# first frames and the layout after the resize).
import -window "$win" "$work/reference.png"
end=$((SECONDS + limit))
while ((SECONDS < end)); do
  sleep 0.2
  import -window "$win" "$work/again.png"
  same=$(compare -metric AE "$work/again.png" "$work/reference.png" null: 2>&1)
  colours=$(identify -format '%k' "$work/again.png" 2>/dev/null)
  mv "$work/again.png" "$work/reference.png"
  [ "$same" = "0" ] && [ "${colours:-0}" -gt 16 ] && break
done

# Another program's window over half of ours.
xmessage -geometry 500x400+100+100 "covering window" &
cover=$!
wait_for_window "xmessage" >/dev/null
sleep 1

xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers F12
dialog=$(wait_for_window "Save Screenshot")
[ -n "$dialog" ] || { echo "no dialog"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$work/shot.png"
xdotool key --clearmodifiers Return
# The file shows before the program has written all of it: wait until it reads as a whole picture.
end=$((SECONDS + limit))
until saved=$(identify -regard-warnings -format '%w %h' "$work/shot.png" 2>&1) || ((SECONDS >= end)); do
  sleep 0.1
done
echo "saved $saved"
pixels=$(compare -metric AE "$work/shot.png" "$work/reference.png" null: 2>&1)
echo "differing $pixels"

xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers ctrl+F12
box=$(wait_for_window "Screenshot")
end=$((SECONDS + limit))
while ((SECONDS < end)); do
  xclip -o -selection clipboard -t image/png >"$work/clip.png" 2>/dev/null && [ -s "$work/clip.png" ] && break
  sleep 0.1
done
echo "clipboard $(identify -format '%m %w %h' "$work/clip.png" 2>&1)"
[ -n "$box" ] && echo "box shown"
