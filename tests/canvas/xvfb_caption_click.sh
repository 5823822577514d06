#!/usr/bin/env bash
# End to end under a real window manager (openbox): a click on the custom frame's caption leaves the window
# where it is, and a drag of the caption moves it with the pointer. The manager starts a move only once it
# has the window's request, so the release of a quick click can come first and never reach it.
# Usage: xvfb_caption_click.sh <frame_e2e program>
set -uo pipefail

program=$1
title='^vuro frame window$'
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

start_window_manager

position() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'
}

# Waits up to 5 s for the window to stand at the position given.
wait_for_position() {
  for _ in $(seq 1 100); do
    [ "$(position)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "$2: the window stands at $(position), not at $1"
}

open_program_window "$program"
xdotool windowactivate --sync "$window" || fail "the window cannot be activated"
# Away from the screen's edges, where the manager would hold a moved window back.
wmctrl -i -r "$window" -e 0,300,200,-1,-1
for _ in $(seq 1 100); do
  start=$(position)
  [ "${start%% *}" -ge 300 ] && break
  sleep 0.05
done
sleep 0.3
start=$(position)
read -r x y <<<"$start"
[ "$x" -ge 300 ] || fail "the manager did not place the window: it stands at $start"

# Each click is followed by pointer motion, which a move still going on would follow.
for click in 1 2 3; do
  xdotool mousemove --window "$window" 150 20 click 1
  sleep 0.3
  xdotool mousemove_relative -- 120 90
  sleep 0.3
  [ "$(position)" = "$start" ] || fail "after click $click on the caption the window stands at $(position)"
  xdotool mousemove_relative -- -120 -90
done

# A drag of the caption moves the window by the pointer's way.
xdotool mousemove --window "$window" 150 20 mousedown 1
sleep 0.3
xdotool mousemove_relative -- 60 40
sleep 0.2
xdotool mousemove_relative -- 60 40
sleep 0.3
xdotool mouseup 1
wait_for_position "$((x + 120)) $((y + 80))" "dragged by 120, 80"
xdotool mousemove_relative -- 50 50
sleep 0.3
[ "$(position)" = "$((x + 120)) $((y + 80))" ] || fail "after the drag's release the window still follows the pointer: $(position)"

wmctrl -i -c "$window"
wait_for_line '^closed'
end_program
echo "PASS: a click on the caption leaves the window in place, a drag moves it"
