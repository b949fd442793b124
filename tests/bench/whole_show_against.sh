#!/bin/bash
# The whole show with sound to WAV from two builds, run by run in turn under the same load:
# best and median wall time and speed-up of each, and whether their WAV files are equal.
# Usage: tests/bench/whole_show_against.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [RUN...]
# A RUN is a Sound Blaster model (sb1 sb2 sbpro1 sbpro2 sb16) or gus; all of them by default.
set -uo pipefail
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
rounds=${3:-7}
shift $(( $# < 3 ? $# : 3 ))
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(sb1 sb2 sbpro1 sbpro2 sb16 gus)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
show_seconds=248

command_for() {  # build, run, wav
  local bin=$1/bin
  if [ "$2" = gus ]; then
    echo "$bin/demo-gus --headless --time 12:00:00 --wav $3 -card1"
  else
    echo "$bin/demo-sb --headless --sbtype $2 --time 12:00:00 --wav $3 -card1"
  fi
}

wall() {  # build, command...: wall seconds, run in the build's data folder
  local start end data=$1/data
  shift
  start=$(date +%s%N)
  (cd "$data" && "$@" >/dev/null 2>&1) || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f\n", (b - a) / 1e9}'
}

summary() {  # file of wall seconds: best / median and their speed-ups
  sort -n "$1" | awk -v show=$show_seconds '{t[NR]=$1} END{m=t[int((NR+1)/2)];
    printf "%.3f / %.3f s (%.0f / %.0fx)", t[1], m, show/t[1], show/m}'
}

printf "%-8s %-34s %-34s %s\n" run "before: best / median" "after: best / median" "same WAV"
for run in "${runs[@]}"; do
  : >"$out/before.t"
  : >"$out/after.t"
  for ((r = 0; r < rounds; ++r)); do
    # Each round starts with the other build.
    if ((r % 2)); then order="after before"; else order="before after"; fi
    for side in $order; do
      build=$before; [ "$side" = after ] && build=$after
      # shellcheck disable=SC2046
      wall "$build" $(command_for "$build" "$run" "$out/$side.wav") >>"$out/$side.t" || exit 1
    done
  done
  same=no
  cmp -s "$out/before.wav" "$out/after.wav" && same=yes
  printf "%-8s %-34s %-34s %s\n" "$run" "$(summary "$out/before.t")" "$(summary "$out/after.t")" "$same"
done
