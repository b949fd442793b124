#!/bin/bash
# The viewer's costs: how long a start that opens no window takes (the window's libraries are
# not loaded for it), the window's share of one core during the starfield and the tunnel and
# its threads and resident memory (under Xvfb, on each drawing path), how much faster than
# real time a recording runs, and how it compares with plain ffmpeg making the same video
# from the lossless recording.
# Usage: tests/bench/window_and_recording.sh [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
out=$(mktemp -d)
trap 'rm -rf "$out"; [ -n "${xvfb_pid:-}" ] && kill $xvfb_pid 2>/dev/null' EXIT
show_seconds=248  # machine time of the whole show
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# label, env...: the CPU share of the demo's process over the starfield (46-56 s) and the
# tunnel (82-92 s) of a windowed show.
window_share() {
  local label=$1; shift
  env "$@" SDL_AUDIODRIVER=dummy "$bin/demo-sb" --time 12:00:00 --key 93:esc -card1 \
    >/dev/null 2>"$out/err" & local pid=$!
  local start; start=$(date +%s.%N)
  for scene in "starfield 46 56" "tunnel 82 92"; do
    set -- $scene
    sleep "$(awk -v s="$start" -v t="$2" -v now="$(date +%s.%N)" 'BEGIN{d = s + t - now; print (d > 0 ? d : 0)}')"
    local c0 t0 c1 t1
    c0=$(cpu_ticks $pid) t0=$(date +%s.%N)
    sleep $(($3 - $2))
    c1=$(cpu_ticks $pid) t1=$(date +%s.%N)
    local threads rss
    threads=$(awk '/^Threads:/{print $2}' "/proc/$pid/status" 2>/dev/null)
    rss=$(awk '/^VmRSS:/{print $2}' "/proc/$pid/status" 2>/dev/null)
    awk -v l="$label" -v s="$1" -v c=$((c1 - c0)) -v hz="$ticks" -v a="$t0" -v b="$t1" -v t="$threads" -v m="$rss" \
      'BEGIN{printf "window, %-22s %-9s %5.1f %% of one core, %3d threads, %5.1f MB resident\n", l, s, 100 * c / hz / (b - a), t, m / 1000}'
  done
  wait $pid
}

echo "== starts that open no window =="
if command -v hyperfine >/dev/null; then
  for run in "demo-sb --help" "demo-sb --version" "demo-sb -?" "demo-gus --help"; do
    hyperfine -N --warmup 20 --style none --export-json "$out/start.json" "$bin/$run" >/dev/null 2>&1
    python3 - "$run" "$out/start.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[2]))["results"][0]
print(f"{sys.argv[1]:<18} {1000 * r['mean']:5.1f} ms mean, {1000 * r['min']:5.1f} ms min over {len(r['times'])} runs")
PY
  done
fi

if command -v Xvfb >/dev/null; then
  # An X server of our own on a display it picks, answering before the runs start.
  work=$out; fail() { echo "$1" >&2; exit 1; }
  . "$here/../window/x_server.sh"
  start_x_server 1280x1024x24
  echo "== the show in a window at its default size (Xvfb 1280x1024, Mesa's software OpenGL) =="
  window_share "own scaling (default)"
  window_share "SDL's OpenGL renderer" SDL_RENDER_DRIVER=opengl
fi

echo "== recording the whole show headless =="
for kind in mp4 mkv webm; do
  TIMEFORMAT='%R'
  wall=$( { time "$bin/demo-sb" --headless --time 12:00:00 --record "$out/show.$kind" -card1 >/dev/null 2>&1; } 2>&1 )
  size=$(stat -c %s "$out/show.$kind")
  awk -v k="$kind" -v w="$wall" -v show=$show_seconds -v b="$size" \
    'BEGIN{printf "--record show.%-5s %6.1f s wall, %5.1fx real time, %6.1f MB\n", k, w, show / w, b / 1e6}'
done

# The same video from the lossless recording by plain ffmpeg: the same encoder and settings,
# its own frame-rate conversion and area scaling.
echo "== the sizes video sites take: ours against ffmpeg from the lossless .mkv =="
for sizing in "720p 960 720 vga" "1080p 1440 1080 60" "2160p 2880 2160 60"; do
  set -- $sizing
  TIMEFORMAT='%R'
  ours=$( { time "$bin/demo-sb" --headless --time 12:00:00 --record "$out/ours.mp4" --record-size "$1" \
    --record-fps "$4" -card1 >/dev/null 2>&1; } 2>&1 )
  rate=$([ "$4" = vga ] && echo "" || echo "fps=$4,")
  theirs=$( { time ffmpeg -v error -nostdin -y -i "$out/show.mkv" -vf "${rate}scale=$2:$3:flags=area" \
    -c:v libx264 -preset ultrafast -crf 18 -x264-params sync-lookahead=0:rc-lookahead=0 -threads 6 \
    -c:a aac -b:a 192k "$out/theirs.mp4" >/dev/null 2>&1; } 2>&1 )
  awk -v s="$1" -v f="$4" -v a="$ours" -v b="$theirs" -v show=$show_seconds \
    'BEGIN{printf "%-5s at %3s fps: ours %6.1f s (%5.1fx real time), ffmpeg %6.1f s: ours %.2fx its time\n", s, f, a, show / a, b, a / b}'
  rm -f "$out/ours.mp4" "$out/theirs.mp4"
done
