#!/usr/bin/env bash
# End to end under a virtual X server: the custom frame of a real window. A press on the caption strip is
# taken by the window system's hit-test hook for the window manager (the window never hears it), a press
# on the content reaches the window, a drag of the bottom-right corner resizes the window, a pointer lock
# holds the cursor in the client area while the device's motion is summed beyond the screen's edges, and
# a click on the close zone closes the window.
# Usage: xvfb_frame.sh <frame_e2e program>
set -uo pipefail

program=$1
title='^vuro frame window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

open_program_window "$program"
xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"
ask_until "size" "size 480 320"

# The caption strip belongs to the window manager; the content to the window. Events arrive in order, so
# once the content click is counted the caption click was handled before it.
xdotool mousemove --window "$window" 100 20 click 1
xdotool mousemove --window "$window" 200 150 click 1
ask_until "presses" "presses 1 x=200 y=150"

# The bottom-right corner drags the size, measured from where the press was.
xdotool mousemove --window "$window" 477 317 mousedown 1
xdotool mousemove --window "$window" 437 297
xdotool mousemove --window "$window" 377 267
xdotool mouseup 1
ask_until "size" "size 380 270"
[ "$(ask presses)" = "presses 2 x=477 y=317" ] || fail "the corner press was not recorded as a pointer press"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = "380x270" ] || fail "the X window is '$geometry', not 380x270"

# The pointer lock: relative motion of the device is summed whole, and the cursor stays in the client area.
xdotool mousemove --window "$window" 200 150
[ "$(ask lock)" = "lock 1" ] || fail "the pointer lock did not confine the cursor"
xdotool mousemove_relative -- 10 5
ask_until "delta" "delta 10 5"
xdotool mousemove_relative -- -30 7
ask_until "delta" "delta -20 12"
xdotool mousemove_relative -- 2000 2000
ask_until "delta" "delta 1980 2012"
eval "$(xdotool getwindowgeometry --shell "$window")"
eval "$(xdotool getmouselocation --shell | sed 's/^/MOUSE_/')"
[ "$MOUSE_X" -ge "$X" ] && [ "$MOUSE_X" -lt $((X + WIDTH)) ] && [ "$MOUSE_Y" -ge "$Y" ] &&
  [ "$MOUSE_Y" -lt $((Y + HEIGHT)) ] || fail "the locked cursor left the client area ($MOUSE_X, $MOUSE_Y)"
[ "$(ask unlock)" = "unlock 0" ] || fail "releasing the lock left the cursor confined"
xdotool mousemove_relative -- 2000 2000
eval "$(xdotool getmouselocation --shell | sed 's/^/MOUSE_/')"
[ "$MOUSE_X" -ge $((X + WIDTH)) ] || fail "the released cursor is still held in the client area"

# The close zone: the last 46 pixels of rows 8..37.
xdotool mousemove --window "$window" 360 20 click 1
wait_for_line '^closed'
end_program
echo "PASS: caption, content, corner drag and close zone of the custom frame under a real window system"
