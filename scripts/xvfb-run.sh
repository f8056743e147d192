#!/bin/bash
# xvfb-run.sh [--screen WxHxD] COMMAND...: runs COMMAND under xvfb-run on a free display whose
# server is never reset. By default an X server resets whenever its last client leaves, and a
# client that connects meanwhile is refused: a program starting while a script polls for its window
# with xdotool, or the second of two programs run one after the other, then cannot open the display,
# and Qt ends such a program with an abort. The screen is 1280x1024x24 unless given.
# No session bus either: with none given, Qt's D-Bus thread has libdbus start one for the display
# from a forked child, and in a sanitizer build that child can spin for ever on a lock another
# thread held at the fork. Nothing run here needs a bus.
set -eu
export DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus
screen=1280x1024x24
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi
exec /usr/bin/xvfb-run -a -s "-screen 0 $screen -noreset" "$@"
