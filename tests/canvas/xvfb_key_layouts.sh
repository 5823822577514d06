#!/usr/bin/env bash
# End to end under a virtual X server with keyboard layouts other than US: a held key reads down
# (KeyDown, GetAsyncKeyState) under the virtual key its key messages carry, and its press is counted
# under that key too. The layout is set with setxkbmap on this script's own X server, before each run of
# the program, so nothing outside that server changes.
# A layout switched while the program runs (another group of the same key map) counts as well.
# Usage: xvfb_key_layouts.sh <input_e2e program>
set -uo pipefail

program=$1
title='^vuro input window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

# Sets the layout, starts the program and gives its window the focus, where xdotool's keys go.
open_with_layout() {
  setxkbmap "$@" || fail "setxkbmap $* failed"
  start_program "$program"
  wait_for_line '^open '
  local window
  find_program_window
  xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"
}

# Holds the key that types <keysym> in the current layout: the canvas key <name> reads down while it is
# held and not after, its press is counted once, and the virtual keys <other>... (decimal) stay up.
check_held_key() {
  local keysym=$1 name=$2
  shift 2
  xdotool keydown "$keysym"
  ask_until "keydown $name" "keydown $name 1"
  local other
  for other in "$@"; do
    [ "$(ask "asynckey $other")" = "asynckey $other 0" ] || fail "$keysym also reads down as virtual key $other"
  done
  xdotool keyup "$keysym"
  ask_until "keydown $name" "keydown $name 0"
  [ "$(ask "keypressed $name")" = "keypressed $name 1" ] || fail "the press of $keysym was not counted as $name"
  [ "$(ask "keypressed $name")" = "keypressed $name 0" ] || fail "one press of $keysym was counted twice"
}

# Russian: no key types a Latin letter; the key at the A position (Cyrillic ef) is the A key.
open_with_layout -layout ru
check_held_key Cyrillic_ef a
end_program close

# Holds the key that types <keysym>, punctuation at a letter's place: it reads down as the virtual key
# <code> (decimal) of that punctuation, and neither reads down nor counts a press as the letter <name>.
check_held_punctuation() {
  local keysym=$1 code=$2 name=$3
  xdotool keydown "$keysym"
  ask_until "asynckey $code" "asynckey $code 1"
  [ "$(ask "keydown $name")" = "keydown $name 0" ] || fail "$keysym reads down as $name"
  xdotool keyup "$keysym"
  ask_until "asynckey $code" "asynckey $code 0"
  [ "$(ask "keypressed $name")" = "keypressed $name 0" ] || fail "the press of $keysym was counted as $name"
}

# Dvorak: the key at the semicolon position types s and is the S key, not VK_OEM_1 (186); the key at
# the Z position types a semicolon and is VK_OEM_1, not a second Z key.
open_with_layout -layout us -variant dvorak
check_held_key s s 186
check_held_punctuation semicolon 186 z
end_program close

# French: the key at the M position types a comma and is VK_OEM_COMMA (188), and the M key is where it
# types m; the top row is the digits', whatever it types without Shift.
open_with_layout -layout fr
check_held_punctuation comma 188 m
check_held_key m m 188
check_held_key ampersand 1
end_program close

# Greek is written in other letters: the key at the Q position types a semicolon and stays the Q key.
open_with_layout -layout gr
check_held_key semicolon q 186
end_program close

# German: AltGr is no Alt, so what it types is text (AltGr+Q types @), while Alt+C types none.
open_with_layout -layout de
xdotool key ISO_Level3_Shift+q
xdotool key alt+c
xdotool type "x"
ask_until "text" "text @x"
end_program close

# US and German in one keyboard map, switched by locking the group, as desktops switch layouts (no new
# key map): in the German group the key at the Y position types z and is the Z key, not the Y key.
lock_group() {
  python3 - "$1" <<'PYTHON' || fail "cannot lock keyboard group $1"
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display or not x11.XkbLockGroup(display, 0x100, int(sys.argv[1])):  # XkbUseCoreKbd
    sys.exit(1)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
PYTHON
}
open_with_layout -layout us,de
lock_group 1
check_held_key z z 89
check_held_key y y 90
lock_group 0
check_held_key z z 89
end_program close

# F21..F24 where the keyboard map gives the keys at their places those symbols (the usual map gives them
# touchpad symbols, for which SDL makes no key events): held, they read down as VK_F21..VK_F24 (132..135).
setxkbmap -layout us || fail "setxkbmap -layout us failed"
# The key codes of <FK21>..<FK24>.
xmodmap -e "keycode 199 = F21" -e "keycode 200 = F22" -e "keycode 201 = F23" -e "keycode 202 = F24" ||
  fail "cannot give the keys at F21..F24's places their symbols"
open_program_window "$program"
xdotool windowfocus --sync "$window" || fail "the window cannot take the focus"
for n in 1 2 3 4; do
  xdotool keydown $((198 + n))
  ask_until "asynckey $((131 + n))" "asynckey $((131 + n)) 1"
  xdotool keyup $((198 + n))
  ask_until "asynckey $((131 + n))" "asynckey $((131 + n)) 0"
done
end_program close

echo "PASS: held keys read down, and their presses count, under the virtual keys of their messages on Russian, Dvorak, French and Greek layouts and after a switch to German, AltGr types text, and F21..F24 read down as their virtual keys"
