#!/usr/bin/env bash
# End to end under a virtual X server: a resize drag of the custom frame ends when the window stops being
# viewable mid-drag. The X server then ends the pointer grab and sends the button's release to no client
# of the window, so no release can end the drag: once the window is shown again, pointer motion over it
# must not go on resizing it.
# Usage: xvfb_hidden_drag.sh <frame_e2e program>
set -uo pipefail

program=$1
title='^vuro frame window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

open_program_window "$program"
xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"
ask_until "size" "size 480 320"

# The bottom-right corner drags the size, measured from where the press was.
xdotool mousemove --window "$window" 477 317 mousedown 1
xdotool mousemove --window "$window" 437 297
ask_until "size" "size 440 300"

# Unmapped with the button down, released while unmapped, mapped again.
xdotool windowunmap --sync "$window"
xdotool mouseup 1
xdotool windowmap --sync "$window"
ask_until "size" "size 440 300"

# Motion over the shown window, once it has reached the program, leaves its size alone. The window system
# library still counts the button down and drops the next press it sees; the click after it is recorded.
xdotool mousemove --window "$window" 200 150
xdotool mousemove --window "$window" 150 100
xdotool mousemove --window "$window" 120 90 click 1
xdotool mousemove --window "$window" 100 80 click 1
for _ in $(seq 1 50); do
  ask presses | grep -qE '^presses [23] x=100 y=80$' && break
  sleep 0.1
done
[ "$(ask size)" = "size 440 300" ] || fail "the drag went on after the window was hidden: $(ask size)"
ask presses | grep -qE '^presses [23] x=100 y=80$' || fail "no click on the content was recorded"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = "440x300" ] || fail "the X window is '$geometry', not 440x300"

# A fresh press on the corner drags again.
xdotool mousemove --window "$window" 437 297 mousedown 1
xdotool mousemove --window "$window" 417 287
xdotool mouseup 1
ask_until "size" "size 420 290"

xdotool mousemove --window "$window" 400 20 click 1
wait_for_line '^closed'
end_program
echo "PASS: a resize drag ends when its window is hidden mid-drag"
