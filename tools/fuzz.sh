#!/bin/bash
# Each libFuzzer target in FUZZ_BUILD/bin for SECONDS seconds, starting from its corpus in the
# tree (tests/corpus/NAME), which then takes in what the run found: the corpus and the run's
# finds merged (-merge=1) into the fewest inputs that reach everything either reached. So each
# run starts from what the runs before it found; commit tests/corpus to keep it.
# Usage: fuzz.sh FUZZ_BUILD SECONDS
set -euo pipefail
build=$(realpath "${1:?usage: fuzz.sh FUZZ_BUILD SECONDS}")
seconds=${2:?usage: fuzz.sh FUZZ_BUILD SECONDS}
top=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$build"/bin/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz_* targets in $build/bin" >&2; exit 2; }
for target in "${targets[@]}"; do
  name=$(basename "$target" | sed 's/^fuzz_//')
  corpus=$top/tests/corpus/$name
  finds=$build/finds/$name
  merged=$build/merged/$name
  rm -rf "$finds" "$merged"
  mkdir -p "$corpus" "$finds" "$merged"
  echo "fuzzing $name for $seconds s"
  # New inputs go to the first directory; a crash leaves its input in the current one.
  (cd "$build" && "$target" -max_total_time="$seconds" -print_final_stats=1 "$finds" "$corpus" >"$build/fuzz_$name.log" 2>&1) || {
    tail -30 "$build/fuzz_$name.log" >&2
    echo "fuzz: $name failed (whole log: $build/fuzz_$name.log; the input is in $build)" >&2
    exit 1
  }
  tail -4 "$build/fuzz_$name.log"
  "$target" -merge=1 "$merged" "$corpus" "$finds" >"$build/merge_$name.log" 2>&1 || {
    tail -20 "$build/merge_$name.log" >&2
    echo "fuzz: merging $name's corpus failed (whole log: $build/merge_$name.log)" >&2
    exit 1
  }
  before=$(find "$corpus" -type f | wc -l)
  find "$corpus" -type f -delete
  for input in "$merged"/*; do cp "$input" "$corpus"/; done
  echo "$name: corpus of $before inputs and $(find "$finds" -type f | wc -l) new ones merged into $(find "$corpus" -type f | wc -l)"
done
