#!/usr/bin/env bash
# End to end under a virtual X server: a real window of the requested client size opens, the X server
# finds it by its title with the size asked for, it takes the focus, and it closes cleanly with no
# window, device context, GL context or font left.
# Usage: xvfb_open_window.sh <open_window_e2e program>
set -uo pipefail

if [ -z "${VURO_UNDER_XVFB:-}" ]; then
  exec env VURO_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" "$@"
fi
unset SDL_VIDEODRIVER

program=$1
title='^vuro end-to-end window$'
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out"
  echo "--- program errors"; cat "$work/err"
  exit 1
}

# Waits up to 10 s for a line of the program's output matching the pattern.
wait_for_line() {
  for _ in $(seq 1 200); do
    grep -q "$1" "$work/out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for '$1'"
    sleep 0.05
  done
  fail "no line matching '$1'"
}

mkfifo "$work/in"
"$program" <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"

wait_for_line '^open '
window=$(timeout 10 xdotool search --sync --name "$title" | head -1)
[ -n "$window" ] || fail "the X server does not know the window"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = "480x320" ] || fail "window geometry is '$geometry', not 480x320"

xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"
echo status >&3
wait_for_line '^status '
grep -qx 'status alive=1 foreground=1 width=480 height=320' "$work/out" || fail "unexpected status"

echo close >&3
exec 3>&-
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -qx 'closed windows=0 device_contexts=0 gl_contexts=0 fonts=0' "$work/out" || fail "objects left after closing"
if xdotool search --name "$title" >/dev/null 2>&1; then
  fail "the window is still known to the X server"
fi
echo "PASS: opened 480x320, found as X window $window, focused, closed cleanly"
