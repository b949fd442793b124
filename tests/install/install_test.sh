#!/bin/bash
# `cmake --install` into a temporary prefix puts every file in place, and the show runs from
# there in another directory.   Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/installed_tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
check_tree "$work/prefix" "$build"
run_show "$work/prefix/bin" "$work"
echo "installed tree in order, the show runs from it"
