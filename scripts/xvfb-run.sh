#!/bin/bash
# xvfb-run.sh [--screen WxHxD] COMMAND...: runs COMMAND under xvfb-run on a free display whose
# server is never reset. By default an X server resets whenever its last client leaves, and a
# client that connects meanwhile is refused: a program starting while a script polls for its window
# with xdotool, or the second of two programs run one after the other, then cannot open the display,
# and Qt ends such a program with an abort. The screen is 1280x1024x24 unless given.
set -eu
screen=1280x1024x24
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi
exec /usr/bin/xvfb-run -a -s "-screen 0 $screen -noreset" "$@"
