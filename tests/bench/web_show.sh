#!/bin/bash
# The whole show headless (virtual clock), native against the wasm build under Node: wall time
# and speed-up over real time, best of 3, and the wasm build's share of the native speed.
# Usage: tests/bench/web_show.sh [BUILD_DIR] [WEB_BUILD_DIR]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
web=$(cd "${2:-build-web}" && pwd)
cd "$build/data"
show_seconds=248  # machine time of the whole show

best() {  # command...: the best wall time of three runs, in seconds
  local best=
  for run in 1 2 3; do
    local t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    local t=$(( $(date +%s%N) - t0 ))
    [ -z "$best" ] || [ $t -lt $best ] && best=$t
  done
  awk -v t=$best 'BEGIN{printf "%.3f", t/1e9}'
}

echo "== whole show, headless (virtual clock): native and WebAssembly under Node, best of 3 =="
native=$(best "$build/bin/demo-sb" --headless --time 12:00:00 -card1)
wasm=$(best node "$web/bin/demo-sb.js" --time 12:00:00 -card1)
awk -v n=$native -v w=$wasm -v show=$show_seconds 'BEGIN{
  printf "%-44s %7.2f s wall %6.0fx real time\n", "demo-sb -card1, native", n, show/n
  printf "%-44s %7.2f s wall %6.0fx real time\n", "demo-sb -card1, wasm under node", w, show/w
  printf "the wasm build runs at %.0f %% of the native speed (Node start-up included)\n", 100*n/w}'
