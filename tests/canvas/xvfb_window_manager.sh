#!/usr/bin/env bash
# End to end under a virtual X server with a real window manager (openbox): the custom frame's minimise and
# maximise zones, a window restored by the manager, and the manager's close. A window minimised while
# maximised comes back maximised, and the maximise zone then restores it.
# Usage: xvfb_window_manager.sh <frame_e2e program>
set -uo pipefail

program=$1
title='^vuro frame window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

start_window_manager

# Waits up to 10 s until the window manager lists the state (or, with an empty pattern, none of the two).
wait_for_wm_state() {
  for _ in $(seq 1 200); do
    local states
    states=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null)
    if [ -n "$1" ]; then
      echo "$states" | grep -q "$1" && return 0
    elif ! echo "$states" | grep -qE 'MAXIMIZED|HIDDEN'; then
      return 0
    fi
    sleep 0.05
  done
  fail "the window manager's state is '$states', not '$1'"
}

open_program_window "$program"
xdotool windowactivate --sync "$window" || fail "the window cannot be activated"
ask_until "state" "state 480x320 minimized=0 zoomed=0"

# The maximise zone (rows 8..37, 92 to 46 pixels from the right) maximises the window to the screen's width.
xdotool mousemove --window "$window" 400 20 click 1
wait_for_wm_state MAXIMIZED_HORZ
eval "$(xdotool getdisplaygeometry --shell)"
maximized=$(ask_until_match "state" "^state ${WIDTH}x[0-9]+ minimized=0 zoomed=1\$")

# The minimise zone (138 to 92 pixels from the right) minimises it.
xdotool mousemove --window "$window" $((WIDTH - 115)) 20 click 1
wait_for_wm_state HIDDEN
ask_until "state" "state 1x1 minimized=1 zoomed=1"

# Activated through the manager, the window comes back maximised, and the platform knows it.
xdotool windowactivate --sync "$window" || fail "the window cannot be restored"
wait_for_wm_state MAXIMIZED_HORZ
ask_until "state" "$maximized"

# The maximise zone of the maximised window restores its former size at the first click that reaches it
# (the window system may drop a click made while the manager is still mapping the window).
for _ in $(seq 1 20); do
  xdotool mousemove --window "$window" $((WIDTH - 70)) 20 click 1
  for _ in $(seq 1 10); do
    [ "$(ask presses | cut -d' ' -f2)" -ge 3 ] && break 2
    sleep 0.05
  done
done
[ "$(ask presses | cut -d' ' -f2)" -eq 3 ] || fail "the window took no single press on its maximise zone"
wait_for_wm_state ""
ask_until "state" "state 480x320 minimized=0 zoomed=0"

# The manager's close (WM_DELETE_WINDOW) closes the window.
wmctrl -i -c "$window"
wait_for_line '^closed'
end_program
echo "PASS: minimise, maximise, restore and close under a window manager"
