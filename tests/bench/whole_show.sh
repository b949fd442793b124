#!/bin/bash
# Whole-process figures: the show headless in both editions (with and without sound to a WAV
# file, with video capture), the show in a window, and Esc to process end.
# Usage: tests/bench/whole_show.sh [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
cd "$build/data"
out=$(mktemp -d)
trap 'rm -rf "$out"; [ -n "${xvfb_pid:-}" ] && kill $xvfb_pid 2>/dev/null' EXIT
show_seconds=248  # machine time of the whole show, about four minutes

measure() {  # label, command...: prints wall seconds, CPU seconds and the speed-up
  local label=$1; shift
  TIMEFORMAT='%R %U %S'
  local times
  times=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  read -r wall user sys <<<"$times"
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v show=$show_seconds \
    'BEGIN{printf "%-44s %7.2f s wall %7.2f s CPU  %6.0fx real time\n", l, w, u+s, show/w}'
}

echo "== whole show, headless (virtual clock), best of 3 =="
echo "   aims with sound to WAV: demo-sb at least 1500x on every Sound Blaster model, demo-gus"
echo "   at least 700x real time; --wav /dev/null leaves out the file's own writing"
for run in 1 2 3; do
  measure "demo-sb -card1 (sb16)" "$bin/demo-sb" --headless --time 12:00:00 -card1
  for model in sb1 sb2 sbpro1 sbpro2 sb16; do
    measure "demo-sb -card1 --sbtype $model --wav" "$bin/demo-sb" --headless --sbtype $model --time 12:00:00 --wav "$out/$model.wav" -card1
  done
  measure "demo-sb -card1 (sb16) --wav /dev/null" "$bin/demo-sb" --headless --time 12:00:00 --wav /dev/null -card1
  measure "demo-gus -card1" "$bin/demo-gus" --headless --time 12:00:00 -card1
  measure "demo-gus -card1 --wav" "$bin/demo-gus" --headless --time 12:00:00 --wav "$out/g.wav" -card1
  measure "demo-gus -card1 --wav /dev/null" "$bin/demo-gus" --headless --time 12:00:00 --wav /dev/null -card1
  measure "demo-sb (music off)" "$bin/demo-sb" --headless --time 12:00:00 x
done
echo "== video capture =="
measure "demo-sb -card1 --record show.mp4" "$bin/demo-sb" --headless --time 12:00:00 --record "$out/show.mp4" -card1
ls -l "$out/show.mp4" | awk '{printf "video: %.1f MB\n", $5/1e6}'

echo "== the machine in real time, headless (55 s: picture show and starfield) =="
TIMEFORMAT='%R %U %S'
times=$( { time "$bin/demo-sb" --headless --realtime --key 55:esc -card1 >/dev/null 2>&1; } 2>&1 )
read -r wall user sys <<<"$times"
awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN{printf "headless real time: %.2f s CPU in %.1f s: %.2f %% of one core\n", u+s, w, 100*(u+s)/w}'

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  work=$out; fail() { echo "$1" >&2; exit 1; }
  . "$here/../window/x_server.sh"
  start_x_server 1024x768x24
  echo "== Esc typed into the window: to the end screen, and to process end (five times) =="
  for run in 1 2 3 4 5; do
    SDL_AUDIODRIVER=dummy "$bin/demo-sb" -card1 >"$out/screen" 2>/dev/null & pid=$!
    wait_for "the window" find_window_of $pid '^ZEPHOR$'
    sleep 6  # into the show, past its start
    xdotool key --window "$window" Escape & key_pid=$!
    t0=$(date +%s%N)
    t_screen=
    while kill -0 $pid 2>/dev/null; do
      [ -z "$t_screen" ] && [ -s "$out/screen" ] && t_screen=$(date +%s%N)
      sleep 0.001
    done
    t1=$(date +%s%N)
    [ -z "$t_screen" ] && t_screen=$t1
    wait $key_pid
    awk -v s=$((t_screen - t0)) -v e=$((t1 - t0)) 'BEGIN{printf "Esc sent: end screen after %.1f ms, process ended after %.1f ms (a frame is 14.3 ms)\n", s/1e6, e/1e6}'
  done
  echo "== the show in a window (Xvfb with software OpenGL, 55 s) =="
  TIMEFORMAT='%R %U %S'
  times=$( { time SDL_AUDIODRIVER=dummy "$bin/demo-sb" --key 55:esc -card1 >/dev/null 2>&1; } 2>&1 )
  read -r wall user sys <<<"$times"
  awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN{printf "window: %.1f s wall, %.2f s CPU: %.1f %% of one core\n", w, u+s, 100*(u+s)/w}'
fi
