#!/usr/bin/env bash
# End to end under a virtual X server: text offered with rendering on demand is rendered once when another
# X client asks for it (xclip stands for the other application), in every form offered, whole when it is
# large (INCR), and the offer survives careless and hostile requestors (x_selection_probe). xclip's copy
# takes the clipboard from the window, and text rendered when its window closes stays on the X clipboard.
# Usage: xvfb_clipboard.sh <clipboard_e2e program> <x_selection_probe program>
set -uo pipefail

program=$1
probe=$2
# shellcheck source=xvfb_harness.sh
source "$(dirname "$0")/xvfb_harness.sh"

expect() {
  local answer
  answer=$(ask "$1")
  [ "$answer" = "$2" ] || fail "'$1' answered '$answer', not '$2'"
}

# Reads the X clipboard as another client does; further arguments go to xclip (a target).
x_clipboard() {
  timeout 10 xclip -o -selection clipboard "$@" 2>/dev/null
}

x_clipboard_hex() {
  x_clipboard "$@" | od -An -v -tx1 | tr -d ' \n'
}

expect_x_clipboard() {
  local text
  text=$(x_clipboard)
  [ "$text" = "$1" ] || fail "$2: xclip read '$text'"
}

probe_says() {
  local answer
  answer=$(timeout 10 "$probe" "$1")
  [ "$answer" = "$2" ] || fail "the probe's $1 answered '$answer', not '$2'"
}

start_program "$program"
wait_for_line '^open '
accented=$'caf\xc3\xa9 offered'
mixed=$'\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80 \xc3\xbf\xc4\x80' # é 漢 😀 ÿĀ

# Another client reads an offer while its window lives: the owner renders it once, for every target.
expect "offer $accented" "offer ok"
expect "owner" "owner self"
expect "block" "block pending=1 state=0 renders=0 by_clipboard=0 by_window=0"
expect_x_clipboard "$accented" "UTF8_STRING"
expect "block" "block pending=1 state=2 renders=1 by_clipboard=0 by_window=0"
[ "$(x_clipboard -t 'text/plain;charset=utf-8')" = "$accented" ] || fail "text/plain read another text"
[ "$(x_clipboard_hex -t STRING)" = "636166e9206f666665726564" ] || fail "STRING is $(x_clipboard_hex -t STRING)"
[ "$(x_clipboard -t TARGETS)" = $'TARGETS\nTIMESTAMP\nUTF8_STRING\ntext/plain;charset=utf-8\nSTRING' ] ||
  fail "the targets are $(x_clipboard -t TARGETS)"
expect "asked" "asked 1"

# Bad requests are refused or lost and leave the offer as it was; an old client naming no property gets
# the text in the target's property.
x_clipboard -t SOMETARGET >/dev/null && fail "a target not offered was answered"
probe_says malformed "malformed replies=5 refused=4"
probe_says old-client "old-client $accented"
expect_x_clipboard "$accented" "after the bad requests"
expect "block" "block pending=1 state=2 renders=1 by_clipboard=0 by_window=0"
expect "asked" "asked 1"

# Characters outside Latin-1, astral ones among them, arrive intact; STRING has a '?' for each.
expect "offer $mixed" "offer ok"
expect_x_clipboard "$mixed" "non-ASCII text"
[ "$(x_clipboard_hex -t STRING)" = "e9203f203f20ff3f" ] || fail "STRING is $(x_clipboard_hex -t STRING)"
expect "asked" "asked 2"

# An offer the program itself read first is not rendered again for other clients.
expect "offer $accented" "offer ok"
expect "paste" "paste $accented"
expect_x_clipboard "$accented" "after the program's own paste"
expect "asked" "asked 3"

# A text of more than 1 MiB arrives whole, through INCR.
python3 -c 'import sys; sys.stdout.write("".join("line %06d \u00e9\u6f22\U0001F600\n" % i for i in range(48000)))' \
  >"$work/large.txt"
size=$(stat -c %s "$work/large.txt")
expect "offer_file $work/large.txt" "offer_file ok"
x_clipboard >"$work/large.out"
cmp -s "$work/large.txt" "$work/large.out" || fail "the large text arrived as $(stat -c %s "$work/large.out") bytes"
probe_says incr-vanish "incr $size"
# A requestor that went away in the middle blocks nothing: the next request is served, its transfer ends.
x_clipboard | cmp -s - "$work/large.txt" || fail "the large text did not arrive after a requestor vanished"
ask_until "transfers" "transfers 0"
# A requestor that stays without reading holds nobody up and is dropped after a few seconds.
mkfifo "$work/stall_in"
"$probe" incr-stall <"$work/stall_in" >"$work/stall" &
stall_pid=$!
exec 4>"$work/stall_in"
for _ in $(seq 1 100); do
  grep -q . "$work/stall" && break
  sleep 0.05
done
[ "$(cat "$work/stall")" = "incr $size" ] || fail "the stalling probe saw '$(cat "$work/stall")'"
expect "transfers" "transfers 1"
x_clipboard | cmp -s - "$work/large.txt" || fail "the large text did not arrive beside a stalled transfer"
for _ in $(seq 1 100); do
  [ "$(ask transfers)" = "transfers 0" ] && break
  sleep 0.1
done
expect "transfers" "transfers 0"
exec 4>&-
wait "$stall_pid"
expect "asked" "asked 4"

# xclip takes the clipboard: the pump hands the owner WM_DESTROYCLIPBOARD without a clipboard call.
printf 'from xclip' | timeout 10 xclip -i -selection clipboard || fail "xclip cannot copy"
ask_until "block" "block pending=0 state=3 renders=4 by_clipboard=4 by_window=0"
expect "owner" "owner none"
expect "paste" "paste from xclip"
# Closing the window afterwards releases nothing more.
expect "close" "close ok"
expect "block" "block pending=0 state=3 renders=4 by_clipboard=4 by_window=0"

# A text rendered when its window closes stays on the X clipboard while the program runs.
expect "open" "open 2"
expect "offer $mixed" "offer ok"
expect "close" "close ok"
expect "block" "block pending=0 state=4 renders=5 by_clipboard=4 by_window=1"
for _ in 1 2 3; do
  expect_x_clipboard "$mixed" "after its window closed"
  sleep 0.5
done
expect "asked" "asked 4"

end_program exit
echo "PASS: offered text was rendered once for other X clients, whole when large, safe from bad requests;" \
  "xclip took it; text rendered at close stayed"
