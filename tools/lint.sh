#!/bin/bash
# clang-tidy's checks (.clang-tidy) over every project file in BUILD's compile_commands.json.
# Prints each finding with its code; any finding fails. The whole log is BUILD/lint.log.
set -uo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json; configure first" >&2; exit 2; }
command -v run-clang-tidy >/dev/null || { echo "lint: run-clang-tidy is not installed (package clang-tidy)" >&2; exit 2; }
run-clang-tidy -quiet -p "$build" -j "${JOBS:-$(nproc)}" "$top/(src|tools|tests)/" >"$build/lint.log" 2>&1
status=$?
# The diagnostics and their notes, without the per-file command lines and counts.
sed 's/\x1b\[[0-9;]*m//g' "$build/lint.log" |
  grep -v -E '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? (generated|treated as errors?)|Suppressed [0-9]+ warnings|Use -header-filter)'
if [ $status -ne 0 ]; then
  echo "lint: clang-tidy found faults (whole log: $build/lint.log)" >&2
  exit 1
fi
echo "lint: clean"
