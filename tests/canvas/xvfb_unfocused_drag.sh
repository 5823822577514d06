#!/usr/bin/env bash
# End to end under a virtual X server: a resize drag of the custom frame ends with its button's release
# when the window does not have the keyboard focus (an unmap and a map with no window manager leave the
# focus nowhere), so that the window system library cannot take the pointer for the capture. The window is
# moved by another client mid-drag and the button is released away from it, where the release reaches no
# window of the program: the drag must still end there, and later pointer motion must not resize the window.
# Usage: xvfb_unfocused_drag.sh <frame_e2e program>
set -uo pipefail

program=$1
title='^vuro frame window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

open_program_window "$program"
xdotool windowmove --sync "$window" 300 300
ask_until "size" "size 480 320"

xdotool windowunmap --sync "$window"
xdotool windowmap --sync "$window"
sleep 0.3
[ "$(xdotool getwindowfocus)" != "$window" ] || fail "the window kept the keyboard focus"

# The top border drags the top edge, measured from where the press was.
xdotool mousemove --window "$window" 200 3 mousedown 1
xdotool mousemove_relative -- 0 40
ask_until "size" "size 480 280"

# Moved by another client, then the button released far from the window. Until the release the drag may
# follow the pointer; the size it has once the release has reached the program is the size it keeps.
xdotool windowmove --sync "$window" 100 100
xdotool mousemove 5 5
xdotool mouseup 1
released=$(ask size)
for _ in $(seq 1 20); do
  sleep 0.1
  now=$(ask size)
  [ "$now" = "$released" ] && break
  released=$now
done

# Motion over the window, once it has reached the program, leaves its size alone; a click on the content
# after it is recorded.
xdotool windowmove --sync "$window" 300 300
xdotool mousemove --window "$window" 240 160
xdotool mousemove --window "$window" 250 200
xdotool mousemove --window "$window" 100 80 click 1
for _ in $(seq 1 50); do
  ask presses | grep -qE '^presses 2 x=100 y=80$' && break
  sleep 0.1
done
ask presses | grep -qE '^presses 2 x=100 y=80$' || fail "no click on the content was recorded: $(ask presses)"
[ "$(ask size)" = "$released" ] || fail "the drag went on after its button's release: $(ask size), not $released"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = "$(echo "$released" | sed 's/^size \([0-9]*\) \([0-9]*\)$/\1x\2/')" ] ||
  fail "the X window is '$geometry', not as the program's $released"

# The close zone: the last 46 pixels of rows 8..37.
width=$(echo "$released" | cut -d' ' -f2)
xdotool mousemove --window "$window" $((width - 20)) 20 click 1
wait_for_line '^closed'
end_program
echo "PASS: a resize drag ends with its button's release when the window has no keyboard focus"
