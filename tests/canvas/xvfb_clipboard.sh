#!/usr/bin/env bash
# End to end under a virtual X server: text offered with rendering on demand reaches the X clipboard when
# it is rendered and when its window is closed, and text another X client copies takes the clipboard from
# the window (xclip stands for the other application).
# Usage: xvfb_clipboard.sh <clipboard_e2e program>
set -uo pipefail

program=$1
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

expect() {
  local answer
  answer=$(ask "$1")
  [ "$answer" = "$2" ] || fail "'$1' answered '$answer', not '$2'"
}

x_clipboard() {
  timeout 10 xclip -o -selection clipboard 2>/dev/null
}

start_program "$program"
wait_for_line '^open '
accented=$'caf\xc3\xa9 offered'

# An offer is rendered when the program itself reads it; the X clipboard then has the text.
expect "offer $accented" "offer ok"
expect "owner" "owner self"
expect "paste" "paste $accented"
expect "block" "block pending=1 state=2 renders=1 by_clipboard=0 by_window=0"
[ "$(x_clipboard)" = "$accented" ] || fail "the X clipboard has '$(x_clipboard)'"

# Another X client copies: the window loses the clipboard and its offer is released.
printf 'from xclip' | timeout 10 xclip -i -selection clipboard || fail "xclip cannot copy"
expect "owner" "owner none"
expect "block" "block pending=0 state=3 renders=1 by_clipboard=1 by_window=0"
expect "paste" "paste from xclip"

# Closing the window renders a pending offer before it goes; the text stays on the X clipboard.
expect "offer second offer" "offer ok"
expect "close" "close ok"
expect "block" "block pending=0 state=4 renders=2 by_clipboard=1 by_window=1"
[ "$(x_clipboard)" = "second offer" ] || fail "the X clipboard has '$(x_clipboard)' after the close"
echo exit >&3
exec 3>&-
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS: offered text reached the X clipboard when rendered and when its window closed; xclip took it"
