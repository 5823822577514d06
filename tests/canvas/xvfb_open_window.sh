#!/usr/bin/env bash
# End to end under a virtual X server: a real window of the requested client size opens, the X server
# finds it by its title with the size asked for, it takes the focus, and it closes cleanly with no
# window, device context, GL context or font left.
# Usage: xvfb_open_window.sh <open_window_e2e program>
set -uo pipefail

program=$1
title='^vuro end-to-end window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

open_program_window "$program"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = "480x320" ] || fail "window geometry is '$geometry', not 480x320"

xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"
echo status >&3
wait_for_line '^status '
grep -qx 'status alive=1 foreground=1 width=480 height=320' "$work/out" || fail "unexpected status"

end_program close
grep -qx 'closed windows=0 device_contexts=0 gl_contexts=0 fonts=0' "$work/out" || fail "objects left after closing"
if xdotool search --name "$title" >/dev/null 2>&1; then
  fail "the window is still known to the X server"
fi
echo "PASS: opened 480x320, found as X window $window, focused, closed cleanly"
