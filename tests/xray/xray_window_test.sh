#!/bin/bash
# The x-ray view in the real SDL window under a virtual X server: --xray opens the window with
# the pair (twice the show's width, the panel's pixels on the right), F12 takes the panel away
# and gives the window its own size back, F12 again brings the pair back.
# Usage: xray_window_test.sh BIN_DIR DATA_DIR
set -euo pipefail
bin=$1 data=$2
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
demo_pid=
trap 'kill $xvfb_pid 2>/dev/null || true; [ -z "$demo_pid" ] || kill $demo_pid 2>/dev/null || true; rm -rf "$work"' EXIT

for n in $(seq 141 189); do [ -e /tmp/.X$n-lock ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display

cd "$work"
SDL_AUDIODRIVER=dummy "$bin/demo-sb" --xray --data "$data" --time 12:00:00 -card1 >"$work/out" 2>"$work/err" &
demo_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^ZEPHOR$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; cat "$work/err"; exit 1; }

size() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }
# Waits until the window's width satisfies the test in $1 (w and h are set), or fails.
wait_for() {
  for _ in $(seq 50); do
    IFS=x read -r w h <<<"$(size)"
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "the window stayed ${w}x${h}: $2"; cat "$work/err"; exit 1
}
# The pair: wider than one 4:3 picture of the window's height.
wait_for '[ $((w * 3)) -gt $((h * 4 + 8)) ]' "no room was made for the panel"
echo "with the x-ray view: ${w}x${h}"
sleep 1
import -window "$window" "$work/pair.png"
# The panel's boxes (one slate colour) fill much of the right half; the show never paints it.
boxes=$(convert "$work/pair.png" -crop $((w / 2))x${h}+$((w / 2))+0 +repage -fill white +opaque '#151922' \
        -format '%[fx:int(100*(1-mean))]' info:)
echo "panel boxes: ${boxes}% of the right half"
[ "$boxes" -ge 20 ] || { echo "the right half shows no panel"; exit 1; }

xdotool key --window "$window" F12
wait_for '[ $((w * 3)) -le $((h * 4 + 8)) ]' "F12 did not take the panel away"
echo "after F12: ${w}x${h}"
xdotool key --window "$window" F12
wait_for '[ $((w * 3)) -gt $((h * 4 + 8)) ]' "F12 again did not bring the panel back"
echo "after F12 again: ${w}x${h}"
grep -q "x-ray view off" "$work/err" || { echo "no notice of the view going"; exit 1; }

xdotool key --window "$window" Escape
for _ in $(seq 50); do kill -0 $demo_pid 2>/dev/null || break; sleep 0.1; done
wait $demo_pid && code=0 || code=$?
demo_pid=
[ "$code" = 0 ] || { echo "exit code $code"; cat "$work/err"; exit 1; }
echo "x-ray window test passed"
