#!/bin/bash
# Scrubbing in the real SDL window under a virtual X server: paused where --start 10 landed,
# four Rights show the whole run's frame of 20 s later (within one retrace), and a step back
# then forward shows that same frame again. The window shows the picture pixel for pixel
# (--scale 1, --aspect 1:1), so a shot of it compares with a headless run's snapshots.
# Every step waits for what it can see (a window, a notice) with a deadline of WAIT_SECONDS.
# Usage: scrub_window_test.sh BIN_DIR DATA_DIR
set -euo pipefail
bin=$1 data=$2
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
xvfb_pid= demo_pid=
trap '[ -z "$demo_pid" ] || kill $demo_pid 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT

fail() { echo "$1"; [ ! -f "$work/err" ] || cat "$work/err"; exit 1; }
. "$(dirname "$0")/x_server.sh"
start_x_server 1024x768x24

cd "$work"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  "$bin/demo-sb" --data "$data" --time 12:00:00 --start 10 --scale 1 --aspect 1:1 -card1 >"$work/out" 2>"$work/err" &
demo_pid=$!
wait_for "the window" find_window_of $demo_pid ZEPHOR
key() { xdotool key --window "$window" "$@" 2>/dev/null || xdotool key "$@"; }
# The moments the host told, "0:30.133", one a line.
landings() { grep -o '^demo-sb: at [0-9:.]*$' "$work/err" | sed 's/.* at //' || true; }
landed() { [ "$(landings | wc -l)" -ge "$1" ]; }
seconds() { awk -F: '{printf "%.3f", $1 * 60 + $2}'; }

key Pause
paused() { grep -q "^demo-sb: paused at " "$work/err"; }
wait_for "the pause" paused
paused_at=$(sed -n 's/^demo-sb: paused at \([0-9:.]*\) .*/\1/p' "$work/err" | seconds)
for n in 1 2 3 4; do
  key Right
  wait_for "seek $n to land" landed $n
done
at=$(landings | sed -n 4p | seconds)
echo "paused at $paused_at s; four Rights landed at $at s"
awk -v p="$paused_at" -v a="$at" 'BEGIN{d = a - p - 20; exit !(d >= -0.001 && d < 0.0153)}' ||
  fail "four Rights from $paused_at s landed at $at s, not within a retrace of 20 s on"
import -window "$window" "$work/seek.png"

key comma
wait_for "the step back" landed 5
key period
wait_for "the step forward" landed 6
import -window "$window" "$work/step.png"
key Pause
running() { grep -q "^demo-sb: running" "$work/err"; }
wait_for "the show to go on" running
key Escape
ended() { ! kill -0 $demo_pid 2>/dev/null; }
wait_for "the end of the show" ended
demo_pid=

# The window draws its notices ("at 0:30.061") on a band at the foot of the picture, which no
# snapshot holds: the pictures are compared above it.
above_notice() { convert "$1" -crop 320x191+0+0 +repage "$1.top.png"; }
same_picture() {
  above_notice "$1" && above_notice "$2" &&
    [ "$(compare -metric AE "$1.top.png" "$2.top.png" null: 2>&1 || true)" = 0 ]
}
same_picture "$work/seek.png" "$work/step.png" || fail "a step back then forward did not return the same frame"
# The whole run's frames around that moment: the window shows one of them.
moments=$(awk -v a="$at" 'BEGIN{printf "%.4f %.4f %.4f %.4f", a - 0.0143, a, a + 0.0005, a + 0.0143}')
shots=()
for t in $moments; do shots+=(--snapshot "$t:whole-$t.png"); done
"$bin/demo-sb" --data "$data" --time 12:00:00 --headless "${shots[@]}" -card1 >/dev/null 2>&1 ||
  fail "the whole run failed"
for t in $moments; do
  if same_picture "$work/seek.png" "$work/whole-$t.png"; then
    echo "the window after four Rights shows the whole run's frame of $t s"
    echo "scrub window test passed"
    exit 0
  fi
done
fail "the window after four Rights shows none of the whole run's frames around $at s"
