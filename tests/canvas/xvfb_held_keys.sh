#!/usr/bin/env bash
# End to end under a virtual X server: keys pressed while another window (xev's) has the focus read down in
# the program's window as soon as it gets the focus, under the virtual keys their messages would carry, and
# up once released, here or elsewhere; they make no key message of their own, and their repeats are no fresh
# presses.
# Usage: xvfb_held_keys.sh <input_e2e program>
set -uo pipefail

program=$1
title='^vuro input window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

# Turns the X server's key repeat on or off, so that no repeat reaches the program unless a case wants one.
key_repeat() {
  xset r "$1" || fail "cannot turn key repeat $1"
}

open_program_window "$program"

xev -name 'vuro other window' >/dev/null 2>&1 &
other_pid=$!
trap 'exec 3>&- 2>/dev/null; kill "$pid" "$other_pid" 2>/dev/null; rm -rf "$work"' EXIT
other=$(timeout 10 xdotool search --sync --name '^vuro other window$' | head -1)
[ -n "$other" ] || fail "the other window did not open"

focus_other() { xdotool windowfocus --sync "$other" || fail "the other window cannot take the focus"; }
focus_program() { xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"; }

key_repeat off
focus_other
# Held while the other window has the focus (Home is released there again): Left, a letter, a digit, the
# keypad's 8 (Up with Num Lock off), F5, the comma and F13 (by key code: the keyboard map gives it no F13).
xdotool keydown Left keydown a keydown 5 keydown 80 keydown F5 keydown comma keydown 191
xdotool keydown Home keyup Home
focus_program

# The first answer may come before the program has heard of the focus; the rest are read at once.
ask_until "keydown left" "keydown left 1"
for expected in "keydown a 1" "keydown 5 1" "keydown up 1" "asynckey 116 1" "asynckey 188 1" \
                "asynckey 124 1" "keydown home 0"; do
  question=${expected% *}
  [ "$(ask "$question")" = "$expected" ] || fail "'$question' did not answer '$expected' after the focus came"
done
# No key message was made for a key pressed elsewhere.
[ "$(ask 'keypressed left')" = "keypressed left 0" ] || fail "a key held before the focus came counted a press"

# Released while the window has the focus: up at once.
xdotool keyup Left
ask_until "keydown left" "keydown left 0"
# Released while the other window has the focus: up there (the program hears of no release then), and when
# the focus comes back; the keys still held stay down.
focus_other
xdotool keyup a
ask_until "asynckey 65" "asynckey 65 0"
focus_program
ask_until "keydown 5" "keydown 5 1"
[ "$(ask 'keydown a')" = "keydown a 0" ] || fail "a key released elsewhere reads down after the focus came back"
xdotool keyup 5 keyup 80 keyup F5 keyup comma keyup 191
ask_until "keydown 5" "keydown 5 0"
for expected in "keydown up 0" "asynckey 116 0" "asynckey 188 0" "asynckey 124 0"; do
  question=${expected% *}
  ask_until "$question" "$expected"
done

# With key repeat on, a space held since before the focus came repeats in the window (it types spaces) but
# counts no press; a space pressed afterwards counts one.
key_repeat on
focus_other
xdotool keydown space
focus_program
ask_until "keydown space" "keydown space 1"
ask_until_match "text" '^text  ' >/dev/null
[ "$(ask 'keypressed space')" = "keypressed space 0" ] || fail "the repeat of a space held before the focus came counted a press"
xdotool keyup space
ask_until "keydown space" "keydown space 0"
xdotool key space
ask_until "keypressed space" "keypressed space 1"

end_program close
echo "PASS: keys held before the window had the focus read down at once under their virtual keys and up once released, made no message, and their repeats counted no press"
