#!/bin/bash
# Fails when a tracked C++ file is not in the style of .clang-format, naming file and line.
# To put the whole tree in that style: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed" >&2; exit 2; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tools tests -name '*.cpp' -o -name '*.h' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "check_format: no C++ files found" >&2; exit 2; }
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "check_format: files above differ from .clang-format; apply it with" >&2
  echo "  git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  exit 1
fi
