#!/usr/bin/env bash
# End to end under a virtual X server with no window manager: the minimise zone of the custom frame
# minimises the window, which deactivates it, but no window manager takes it off the screen or the
# keyboard focus from it. A press on it restores it, and the keys typed after reach the input queries
# again (no focus event comes to activate the window: the press must).
# Usage: xvfb_restored_keys.sh <input_e2e program>
set -uo pipefail

program=$1
title='^vuro input window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

open_program_window "$program"
xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"
xdotool key space
ask_until "keypressed SPACE" "keypressed SPACE 1"

# The minimise zone (rows 8..37, 138 to 92 pixels from the right of the 480-pixel client area).
xdotool mousemove --window "$window" 365 20 click 1
ask_until "presses" "presses 1 x=365 y=20"
# A press on the content restores the window.
xdotool mousemove --window "$window" 200 150 click 1
ask_until "presses" "presses 2 x=200 y=150"

xdotool key space
ask_until "keypressed SPACE" "keypressed SPACE 1"
xdotool keydown Left
ask_until "keydown left" "keydown left 1"
xdotool keyup Left
ask_until "keydown left" "keydown left 0"
end_program close
echo "PASS: keys reach a window restored by a press after its minimise zone, with no window manager"
