#!/bin/bash
# The real SDL front end under a virtual X server: the window opens at the mode switch with
# every source row the same whole number of lines, shows the show's frames, takes the host's
# keys (screenshot, video capture, pause), and an Esc or a SIGTERM ends the show with the
# end screen.
# Usage: window_test.sh BIN_DIR DATA_DIR
set -euo pipefail
bin=$1 data=$2
# In a sanitizer build, leak checking stays with the other tests: the system's GL and
# desktop libraries, loaded and unloaded by SDL, keep memory that no longer has a name.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
demo_pid=
trap 'kill $xvfb_pid 2>/dev/null || true; [ -z "$demo_pid" ] || kill $demo_pid 2>/dev/null || true; rm -rf "$work"' EXIT

for n in $(seq 90 140); do [ -e /tmp/.X$n-lock ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display

# Starts the show in $work (captures land in $work/capture) and waits for its window.
# SDL's disk driver stands in for a sound device: what the device would play lands in a file.
start_show() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound-$1.raw" \
    "$bin/demo-sb" --data "$data" --time 12:00:00 -card1 >"$work/out" 2>"$work/err" &
  demo_pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --name '^ZEPHOR$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window appeared"; cat "$work/err"; exit 1; }
  xdotool windowactivate --sync "$window" 2>/dev/null || true
}

key() { xdotool key --window "$window" "$@" 2>/dev/null || xdotool key "$@"; }

# Waits for the show to end by itself after an Esc or a signal; checks the exit and the end screen.
expect_end() {
  for _ in $(seq 50); do kill -0 $demo_pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $demo_pid 2>/dev/null; then echo "$1 did not end the show"; exit 1; fi
  wait $demo_pid && code=0 || code=$?
  demo_pid=
  echo "ended after $1 with code $code"
  [ "$code" = 0 ] || { cat "$work/err"; exit 1; }
  tail -1 "$work/out" | grep -q '└' || { echo "no end screen"; cat "$work/out"; exit 1; }
}

cd "$work"
start_show esc
# The title picture is on the screen (fading in) a few seconds into the show.
sleep 7
import -window "$window" "$work/shot.png"
colours=$(convert "$work/shot.png" -format '%k' info:)
echo "window shows $colours colours"
[ "$colours" -gt 8 ] || { echo "the window shows no picture"; exit 1; }
# Every source row is the same whole number of window lines: the picture changes only on
# the boundaries of those rows.
convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
python3 - "$work/shot.rgb" $(convert "$work/shot.png" -format '%w %h' info:) <<'PY'
import sys
data, w, h = open(sys.argv[1], 'rb').read(), int(sys.argv[2]), int(sys.argv[3])
n = h // 200
rows = [data[y * w * 3:(y + 1) * w * 3] for y in range(h)]
changes = [y for y in range(1, h) if rows[y] != rows[y - 1]]
print(f"window {w}x{h}: {n} lines per row, {len(changes)} row changes")
sys.exit(1 if h % 200 or not changes or any(y % n for y in changes) else 0)
PY

key ctrl+F5
key ctrl+F7
sleep 2
key ctrl+F7
sleep 0.5
key Escape
expect_end Esc
shots=(capture/*.png) videos=(capture/*.mp4)
[ -f "${shots[0]}" ] || { echo "Ctrl+F5 wrote no screenshot"; cat "$work/err"; exit 1; }
echo "screenshot ${shots[0]}: $(convert "${shots[0]}" -format '%wx%h' info:)"
shot_w=$(convert "${shots[0]}" -format '%w' info:) shot_h=$(convert "${shots[0]}" -format '%h' info:)
[ $((shot_w * 3)) = $((shot_h * 4)) ] || { echo "the screenshot is not 4:3"; exit 1; }
[ -f "${videos[0]}" ] || { echo "Ctrl+F7 wrote no video"; cat "$work/err"; exit 1; }
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "${videos[0]}")
echo "video ${videos[0]}: $duration s"
awk "BEGIN{exit !($duration > 1.5 && $duration < 3.5)}" || { echo "the video is not the 2 s asked for"; exit 1; }

# The music reached the device from the mode switch on without a gap: no run of silence
# longer than a millisecond once it has begun.
python3 - "$work/sound-esc.raw" <<'PY'
import array, sys
a = array.array('h', open(sys.argv[1], 'rb').read())
frames = len(a) // 2
start = next(i for i in range(frames) if a[2 * i] or a[2 * i + 1])
run, gaps = 0, 0
for i in range(start, frames - 4800):  # the last 0.1 s is the shutdown
    if a[2 * i] == 0 and a[2 * i + 1] == 0:
        run += 1
    else:
        gaps += run > 48
        run = 0
print(f"sound: {frames / 48000:.1f} s played, music from {start / 48000:.2f} s, {gaps} gaps")
sys.exit(1 if gaps or frames - start < 48000 * 4 else 0)
PY

# Pause stops the clock (the fading picture holds still) and the sound (the device plays
# silence); Pause again goes on. SIGTERM then ends the show as Esc does.
start_show pause
sleep 6
key Pause
sleep 0.5
title=$(xdotool getwindowname "$window")
[ "$title" = "ZEPHOR (paused)" ] || { echo "the title does not say paused: $title"; exit 1; }
import -window "$window" "$work/paused-1.png"
bytes_before=$(stat -c %s "$work/sound-pause.raw")
sleep 1.5
import -window "$window" "$work/paused-2.png"
bytes_after=$(stat -c %s "$work/sound-pause.raw")
[ "$(compare -metric AE "$work/paused-1.png" "$work/paused-2.png" null: 2>&1 || true)" = 0 ] ||
  { echo "the picture moved while paused"; exit 1; }
python3 - "$work/sound-pause.raw" "$bytes_before" "$bytes_after" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):int(sys.argv[3])]
print(f"while paused the device played {len(data) // 4} frames, {sum(1 for b in data if b)} bytes not silent")
sys.exit(1 if any(data) else 0)
PY
key Pause
sleep 1
import -window "$window" "$work/running.png"
[ "$(compare -metric AE "$work/paused-2.png" "$work/running.png" null: 2>&1 || true)" != 0 ] ||
  { echo "the show did not go on after the second Pause"; exit 1; }
grep -q "paused" "$work/err" || { echo "no notice of the pause"; exit 1; }
kill -TERM $demo_pid
expect_end SIGTERM
echo "window test passed"
