# Shared by the end-to-end scripts (sourced, not run): re-runs the calling script under a virtual X
# server, starts the program under test with a command pipe on descriptor 3, and offers fail,
# wait_for_line, ask, ask_until, open_program_window and start_window_manager. The caller sets `program`
# and the program's arguments are the script's.

if [ -z "${VURO_UNDER_XVFB:-}" ]; then
  exec env VURO_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" "$@"
fi
unset SDL_VIDEODRIVER

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out"
  echo "--- program errors"; cat "$work/err"
  exit 1
}

# Waits up to 10 s for a line of the program's output matching the pattern.
wait_for_line() {
  for _ in $(seq 1 200); do
    grep -q "$1" "$work/out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for '$1'"
    sleep 0.05
  done
  fail "no line matching '$1'"
}

# Starts the program with its standard input on descriptor 3. A script may start programs one after
# another: the output of an earlier one is gone before the next is waited for.
start_program() {
  rm -f "$work/in"
  : >"$work/out"
  : >"$work/err"
  mkfifo "$work/in"
  "$@" <"$work/in" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/in"
}

# Sends the command given (none when there is none), ends the program's input and waits for the program,
# which must end with status 0.
end_program() {
  [ $# -eq 0 ] || echo "$1" >&3
  exec 3>&-
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# Sends a command and prints the program's answer (the first new line that starts with the answer word).
ask() {
  local before
  before=$(wc -l <"$work/out")
  echo "$1" >&3
  for _ in $(seq 1 200); do
    local answer
    answer=$(tail -n +"$((before + 1))" "$work/out" | grep -m1 "^${1%% *} ")
    if [ -n "$answer" ]; then
      echo "$answer"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended while answering '$1'"
    sleep 0.05
  done
  fail "no answer to '$1'"
}

# Sets window to the X window whose name matches $title, waiting for it.
find_program_window() {
  window=$(timeout 10 xdotool search --sync --name "$title" | head -1)
  [ -n "$window" ] || fail "the X server does not know the window"
}

# Starts the program, waits for its "open" line and sets window to its X window.
open_program_window() {
  start_program "$@"
  wait_for_line '^open '
  find_program_window
}

# Asks until the answer is the expected line (the window system delivers input asynchronously).
ask_until() {
  local answer=""
  for _ in $(seq 1 50); do
    answer=$(ask "$1")
    [ "$answer" = "$2" ] && return 0
    sleep 0.1
  done
  fail "'$1' answered '$answer', not '$2'"
}

# Asks until the answer matches the extended regular expression, and prints that answer.
ask_until_match() {
  local answer=""
  for _ in $(seq 1 50); do
    answer=$(ask "$1")
    echo "$answer" | grep -qE "$2" && { echo "$answer"; return 0; }
    sleep 0.1
  done
  fail "'$1' answered '$answer', which does not match '$2'"
}

# Starts the openbox window manager and waits until it manages the screen; it ends with the script.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup installs it)"
  openbox >/dev/null 2>&1 &
  manager=$!
  trap 'exec 3>&- 2>/dev/null; kill "$pid" "$manager" 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}
