# Shared by the window tests (sourced): a virtual X server of the test's own, on a display it
# chooses itself, and waits with deadlines. Several runs at once (two builds, two clones, two
# containers on one network) each get their own display and find only their own window.
# Needs: $work (a scratch directory), fail MESSAGE; WAIT_SECONDS bounds each wait (default 60).
wait_seconds=${WAIT_SECONDS:-60}

# wait_for WHAT COMMAND...: runs the command until it succeeds, at most wait_seconds.
wait_for() {
  local what=$1 deadline=$((SECONDS + wait_seconds)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waited ${wait_seconds} s for $what"
    sleep 0.1
  done
}

# start_x_server GEOMETRY: Xvfb on a free display, which it names once it takes connections;
# sets DISPLAY and xvfb_pid. The caller kills $xvfb_pid when done.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  x_server_named() {
    kill -0 $xvfb_pid 2>/dev/null || fail "the X server ended: $(cat "$work/xvfb.log")"
    grep -qx '[0-9][0-9]*' "$work/display"
  }
  wait_for "the X server to name its display" x_server_named
  export DISPLAY=:$(cat "$work/display")
  wait_for "the X server to answer" xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}

# find_window_of PID NAME: sets window to the window process PID shows with a name matching
# NAME (a regular expression); fails at once when the process has ended.
find_window_of() {
  kill -0 "$1" 2>/dev/null || fail "the show ended before its window appeared"
  window=$(xdotool search --all --pid "$1" --name "$2" 2>/dev/null | head -1) && [ -n "$window" ]
}
