# Shared by the end-to-end scripts (sourced, not run): re-runs the calling script under a virtual X
# server, starts the program under test with a command pipe on descriptor 3, and offers fail and
# wait_for_line. The caller sets `program` and the program's arguments are the script's.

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

# Starts the program with its standard input on descriptor 3.
start_program() {
  mkfifo "$work/in"
  "$@" <"$work/in" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/in"
}
