#!/usr/bin/env bash
# End to end under a virtual X server: keys and clicks from xdotool reach the canvas input queries of a
# real window (KeyPressed, KeyDown, MouseDown, MouseX, MouseY) and the recorded pointer and text state.
# Usage: xvfb_input.sh <input_e2e program>
set -uo pipefail

program=$1
title='^vuro input window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

open_program_window "$program"
xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"

# A key press is counted once and consumed by KeyPressed.
xdotool key --window "$window" space
ask_until "keypressed SPACE" "keypressed SPACE 1"
[ "$(ask 'keypressed space')" = "keypressed space 0" ] || fail "one key press was counted twice"

# A held key is down until it is released.
xdotool keydown --window "$window" Left
ask_until "keydown left" "keydown left 1"
xdotool keyup --window "$window" Left
ask_until "keydown left" "keydown left 0"

# With Num Lock off (as the server starts) the keypad's 8 is the Up key, held and pressed.
xdotool keydown --window "$window" KP_Up
ask_until "keydown up" "keydown up 1"
xdotool keyup --window "$window" KP_Up
ask_until "keydown up" "keydown up 0"
[ "$(ask 'keypressed up')" = "keypressed up 1" ] || fail "the keypad's Up press was not counted as Up"

# With Num Lock on the keypad's 8 is VK_NUMPAD8 (104), and with Shift held as well the Up key again, as
# the key it types nothing then (by key code: its symbol is whatever Num Lock and Shift make it).
xdotool key --window "$window" Num_Lock
xdotool keydown --window "$window" 80
ask_until "asynckey 104" "asynckey 104 1"
xdotool keyup --window "$window" 80
ask_until "asynckey 104" "asynckey 104 0"
xdotool keydown --window "$window" Shift_L keydown --window "$window" 80
ask_until "keydown up" "keydown up 1"
[ "$(ask 'asynckey 104')" = "asynckey 104 0" ] || fail "Shift and the keypad's 8 read down as VK_NUMPAD8"
xdotool keyup --window "$window" 80 keyup --window "$window" Shift_L
ask_until "keydown up" "keydown up 0"
[ "$(ask 'keypressed up')" = "keypressed up 1" ] || fail "Shift and the keypad's 8 were not counted as Up"
xdotool key --window "$window" Num_Lock

# The cursor in client coordinates.
xdotool mousemove --window "$window" 100 80
ask_until "mouse" "mouse 100 80"

# A held button is down until it is released.
xdotool mousedown 1
ask_until "mousedown left" "mousedown left 1"
[ "$(ask 'mousedown right')" = "mousedown right 0" ] || fail "the right button is reported down"
xdotool mouseup 1
ask_until "mousedown left" "mousedown left 0"

# A click reaches the window procedure as a press at the cursor.
xdotool mousemove --window "$window" 200 150 click 1
ask_until "presses" "presses 2 x=200 y=150"

# The wheel, one notch each way, where the cursor is in client coordinates.
xdotool mousemove --window "$window" 60 70 click 4
ask_until "wheel" "wheel 120 x=60 y=70"
xdotool click 5
ask_until "wheel" "wheel -120 x=60 y=70"

# Typed text, after the space that the first key typed and the 8 that the keypad typed with Num Lock on
# (with Shift held as well it typed nothing).
xdotool type --window "$window" "hi"
ask_until "text" "text  8hi"

# A letter typed with Alt is a system character, which is no text; the key still counts as pressed. The
# j after it arrives later, so once it is there the c was handled.
xdotool key --window "$window" alt+c
xdotool type --window "$window" "j"
ask_until "text" "text  8hij"
[ "$(ask 'keypressed c')" = "keypressed c 1" ] || fail "the C key pressed with Alt was not counted"

end_program close
echo "PASS: keys, held keys, the keypad's Up with and without Num Lock and Shift, cursor, buttons, a click, the wheel, typed text and Alt with a letter reached the canvas"
