#!/bin/bash
# The x-ray view in the real SDL window under a virtual X server: --xray opens the window with
# the pair (twice the show's width, the panel's pixels on the right), F12 takes the panel away
# and gives the window its own size back, F12 again brings the pair back.
# Every step waits for what it can see, with a deadline (WAIT_SECONDS).
# Usage: xray_window_test.sh BIN_DIR DATA_DIR
set -euo pipefail
bin=$1 data=$2
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
demo_pid= xvfb_pid=
trap '[ -z "$xvfb_pid" ] || kill $xvfb_pid 2>/dev/null || true; [ -z "$demo_pid" ] || kill $demo_pid 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "$1"; [ ! -f "$work/err" ] || cat "$work/err"; exit 1; }
. "$(dirname "$0")/../window/x_server.sh"
start_x_server 1600x900x24

cd "$work"
: >"$work/err"
SDL_AUDIODRIVER=dummy "$bin/demo-sb" --xray --data "$data" --time 12:00:00 -card1 >"$work/out" 2>"$work/err" &
demo_pid=$!
wait_for "the window" find_window_of $demo_pid '^ZEPHOR$'

size() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }
# The window's width and height in w and h; then the test in $1 on them.
sized() { IFS=x read -r w h <<<"$(size)" && eval "$1"; }
pair='[ $((w * 3)) -gt $((h * 4 + 8)) ]'  # wider than one 4:3 picture of the window's height
alone='[ $((w * 3)) -le $((h * 4 + 8)) ]'
wait_for "room for the panel" sized "$pair"
echo "with the x-ray view: ${w}x${h}"
# The panel's boxes (one slate colour) fill much of the right half; the show never paints it.
panel_boxes() {
  import -window "$window" "$work/pair.png" 2>/dev/null || return 1
  boxes=$(convert "$work/pair.png" -crop $((w / 2))x${h}+$((w / 2))+0 +repage -fill white +opaque '#151922' \
          -format '%[fx:int(100*(1-mean))]' info:)
  [ "$boxes" -ge 20 ]
}
wait_for "the panel's boxes in the right half" panel_boxes
echo "panel boxes: ${boxes}% of the right half"

noticed() { grep -q "$1" "$work/err"; }
xdotool key --window "$window" F12
wait_for "F12 to take the panel away" sized "$alone"
wait_for "the notice of the view going" noticed "x-ray view off"
echo "after F12: ${w}x${h}"
xdotool key --window "$window" F12
wait_for "F12 again to bring the panel back" sized "$pair"
wait_for "the notice of the view coming back" noticed "x-ray view on"
echo "after F12 again: ${w}x${h}"

xdotool key --window "$window" Escape
ended() { ! kill -0 $demo_pid 2>/dev/null; }
wait_for "the end of the show after Esc" ended
wait $demo_pid && code=0 || code=$?
demo_pid=
[ "$code" = 0 ] || fail "exit code $code"
echo "x-ray window test passed"
