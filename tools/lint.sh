#!/bin/bash
# The linters over every project file: clang-tidy's checks (.clang-tidy) over each file in
# BUILD's compile_commands.json and src/web's files in WEB_BUILD's (the web build's, compiled by
# em++; clang-tidy reads them as em++ has clang compile them), and ESLint's
# (tests/web/eslint.config.mjs) over the JavaScript. Prints each finding with its code; any
# finding fails. The whole clang-tidy logs are BUILD/lint.log and WEB_BUILD/lint/lint.log.
# Usage: lint.sh [BUILD [WEB_BUILD]]    (without WEB_BUILD, the native files alone)
set -uo pipefail
build=${1:-build}
web_build=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json; configure first" >&2; exit 2; }
command -v run-clang-tidy >/dev/null || { echo "lint: run-clang-tidy is not installed (package clang-tidy)" >&2; exit 2; }
faults=0

# tidy DATABASE_DIR LOG FILES_REGEX: clang-tidy over the database's files that match.
tidy() {
  run-clang-tidy -quiet -p "$1" -j "${JOBS:-$(nproc)}" "$3" >"$2" 2>&1
  local status=$?
  # The diagnostics and their notes, without the per-file command lines and counts.
  sed 's/\x1b\[[0-9;]*m//g' "$2" |
    grep -v -E '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? (generated|treated as errors?)|Suppressed [0-9]+ warnings|Use -header-filter)'
  if [ $status -ne 0 ]; then
    echo "lint: clang-tidy found faults (whole log: $2)" >&2
    faults=1
  fi
}

tidy "$build" "$build/lint.log" "$top/(src|tools|tests)/"

if [ -n "$web_build" ]; then
  [ -f "$web_build/compile_commands.json" ] || { echo "lint: no $web_build/compile_commands.json; make configure-web first" >&2; exit 2; }
  command -v em++ >/dev/null || { echo "lint: em++ is not installed (package emscripten)" >&2; exit 2; }
  # The web build's commands for src/web, with em++ as the clang command it runs: its target,
  # system root and defines are what em++ --cflags says it adds.
  mkdir -p "$web_build/lint"
  EM_CFLAGS=$(em++ --cflags) TOP="$top" python3 - "$web_build/compile_commands.json" \
    >"$web_build/lint/compile_commands.json" <<'PY' || { echo "lint: cannot read $web_build's compile database" >&2; exit 2; }
import json, os, shlex, sys
flags = shlex.split(os.environ["EM_CFLAGS"])
web = os.path.join(os.environ["TOP"], "src", "web") + os.sep
entries = []
for entry in json.load(open(sys.argv[1])):
    if not entry["file"].startswith(web):
        continue
    words = shlex.split(entry["command"])
    entry["command"] = shlex.join(["clang++"] + flags + words[1:])
    entries.append(entry)
if not entries:
    sys.exit("no file of src/web in the database")
json.dump(entries, sys.stdout, indent=1)
PY
  tidy "$web_build/lint" "$web_build/lint/lint.log" "$top/src/web/"
fi

eslint=$top/tests/web/node_modules/.bin/eslint
if [ -x "$eslint" ]; then
  (cd "$top" && "$eslint" --config tests/web/eslint.config.mjs src/web tests/web tests/bench) || {
    echo "lint: ESLint found faults" >&2
    faults=1
  }
elif [ -n "$web_build" ]; then
  echo "lint: no ESLint in tests/web/node_modules (make deps-npm)" >&2
  exit 2
fi

[ $faults -eq 0 ] || exit 1
echo "lint: clean"
