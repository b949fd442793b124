#!/bin/bash
# The whole show headless (virtual clock), native against each edition's wasm build under
# Node, the two run in turn so that other work on the machine weighs on both alike: wall
# time and speed-up over real time, best of 5, and the wasm build's share of the native speed.
# Usage: tests/bench/web_show.sh [BUILD_DIR] [WEB_BUILD_DIR]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
web=$(cd "${2:-build-web}" && pwd)
cd "$build/data"
show_seconds=248  # machine time of the whole show
rounds=5

wall() {  # command...: one run's wall time in nanoseconds
  local t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  echo $(( $(date +%s%N) - t0 ))
}

echo "== whole show, headless (virtual clock): native and WebAssembly under Node in turn, best of $rounds =="
node_start=
for round in $(seq $rounds); do
  t=$(wall node -e 0)
  [ -z "$node_start" ] || [ "$t" -lt "$node_start" ] && node_start=$t
done
for program in demo-sb demo-gus; do
  native= wasm=
  for round in $(seq $rounds); do
    t=$(wall "$build/bin/$program" --headless --time 12:00:00 -card1)
    [ -z "$native" ] || [ "$t" -lt "$native" ] && native=$t
    t=$(wall node "$web/bin/$program.js" --time 12:00:00 -card1)
    [ -z "$wasm" ] || [ "$t" -lt "$wasm" ] && wasm=$t
  done
  awk -v p=$program -v n=$native -v w=$wasm -v s=$node_start -v show=$show_seconds 'BEGIN{
    n /= 1e9; w /= 1e9; s /= 1e9
    printf "%-36s %7.3f s wall %6.0fx real time\n", p " -card1, native", n, show/n
    printf "%-36s %7.3f s wall %6.0fx real time\n", p " -card1, wasm under node", w, show/w
    printf "%s: the wasm build runs at %.2f of the native speed (%.2f without Node'"'"'s own %.0f ms start-up)\n",
           p, n/w, n/(w-s), s*1000}'
done
