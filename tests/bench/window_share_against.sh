#!/bin/bash
# The window's cost from two builds at once, each on an X server of its own (Xvfb 1280x1024,
# the default window size): the demo's and the X server's CPU share of one core over the
# starfield (46-56 s) and the tunnel (82-92 s), round by round.
# Usage: tests/bench/window_share_against.sh BEFORE_BUILD AFTER_BUILD [ROUNDS]
set -uo pipefail
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
rounds=${3:-3}
ticks=$(getconf CLK_TCK)
out=$(mktemp -d)
pids=()
trap 'rm -rf "$out"; [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null' EXIT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# side, build, display: prints "side scene demo% x%" for both scenes.
measure() {
  local side=$1 build=$2 display=$3
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  local x=$!
  sleep 1
  DISPLAY=":$display" SDL_AUDIODRIVER=dummy "$build/bin/demo-sb" --data "$build/data" --time 12:00:00 \
    --key 93:esc -card1 >/dev/null 2>"$out/$side.err" &
  local pid=$! start
  start=$(date +%s.%N)
  for scene in "starfield 46 56" "tunnel 82 92"; do
    local name from to
    read -r name from to <<<"$scene"
    sleep "$(awk -v s="$start" -v t="$from" -v now="$(date +%s.%N)" 'BEGIN{d = s + t - now; print (d > 0 ? d : 0)}')"
    local c0 x0 t0 c1 x1 t1
    c0=$(cpu_ticks $pid) x0=$(cpu_ticks $x) t0=$(date +%s.%N)
    sleep $((to - from))
    c1=$(cpu_ticks $pid) x1=$(cpu_ticks $x) t1=$(date +%s.%N)
    awk -v side="$side" -v s="$name" -v c=$((c1 - c0)) -v xc=$((x1 - x0)) -v hz="$ticks" -v a="$t0" -v b="$t1" \
      'BEGIN{d = hz * (b - a); printf "%s %s %.2f %.2f\n", side, s, 100 * c / d, 100 * xc / d}'
  done
  wait $pid
  kill $x 2>/dev/null
  wait $x 2>/dev/null
}

for ((r = 0; r < rounds; ++r)); do
  measure before "$before" 91 >"$out/before.$r" &
  pids+=($!)
  measure after "$after" 92 >"$out/after.$r" &
  pids+=($!)
  wait
  cat "$out/before.$r" "$out/after.$r" >>"$out/all"
done
echo "build  scene      demo % of a core, each round        X server %, each round          together: median"
for side in before after; do
  for scene in starfield tunnel; do
    together=$(awk -v side=$side -v scene=$scene '$1 == side && $2 == scene {print $3 + $4}' "$out/all" | sort -n |
      awk '{t[NR] = $1} END {printf "%.2f", t[int((NR + 1) / 2)]}')
    awk -v side=$side -v scene=$scene -v m="$together" '$1 == side && $2 == scene {
        d = d sprintf(" %5.2f", $3); x = x sprintf(" %5.2f", $4)}
      END {printf "%-6s %-10s %-34s %-32s %s\n", side, scene, d, x, m}' "$out/all"
  done
done
