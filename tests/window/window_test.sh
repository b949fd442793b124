#!/bin/bash
# The real SDL front end under a virtual X server: the window opens at the mode switch,
# shows the show's frames, and an Esc typed into it ends the show with the end screen.
# Usage: window_test.sh BIN_DIR DATA_DIR
set -euo pipefail
bin=$1 data=$2
# In a sanitizer build, leak checking stays with the other tests: the system's GL and
# desktop libraries, loaded and unloaded by SDL, keep memory that no longer has a name.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null || true; kill $demo_pid 2>/dev/null || true; rm -rf "$work"' EXIT

for n in $(seq 90 140); do [ -e /tmp/.X$n-lock ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

cd "$data"
# SDL's disk driver stands in for a sound device: what the device would play lands in a file.
DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  "$bin/demo-sb" --time 12:00:00 -card1 >"$work/out" 2>"$work/err" &
demo_pid=$!

window=
for _ in $(seq 100); do
  window=$(DISPLAY=$display xdotool search --name '^ZEPHOR$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; cat "$work/err"; exit 1; }

# The title picture is on the screen (fading in) a few seconds into the show.
sleep 7
DISPLAY=$display import -window "$window" "$work/shot.png"
colours=$(convert "$work/shot.png" -format '%k' info:)
echo "window shows $colours colours"
[ "$colours" -gt 8 ] || { echo "the window shows no picture"; exit 1; }

start=$(date +%s.%N)
DISPLAY=$display xdotool windowactivate --sync "$window" key --window "$window" Escape 2>/dev/null ||
  DISPLAY=$display xdotool key --window "$window" Escape
for _ in $(seq 50); do kill -0 $demo_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $demo_pid 2>/dev/null; then echo "Esc did not end the show"; exit 1; fi
wait $demo_pid && code=0 || code=$?
echo "ended $(awk "BEGIN{print $(date +%s.%N) - $start}") s after Esc with code $code"
[ "$code" = 0 ] || { cat "$work/err"; exit 1; }
tail -1 "$work/out" | grep -q '└' || { echo "no end screen"; cat "$work/out"; exit 1; }
# The music reached the device from the mode switch on without a gap: no run of silence
# longer than a millisecond once it has begun.
python3 - "$work/sound.raw" <<'PY'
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
echo "window test passed"
