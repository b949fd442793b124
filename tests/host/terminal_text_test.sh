#!/bin/bash
# What the programs write as terminals and their users ask: our sentences start on a line of
# their own where they share a stream with the program's unended line (and only there); the
# end screen's box lines are UTF-8 only in a UTF-8 locale, plain ASCII otherwise; NO_COLOR
# takes the colours away on a terminal that has them.
# Usage: terminal_text_test.sh BIN_DIR DATA_DIR
set -euo pipefail
bin=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$data"
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR LC_ALL=C.UTF-8)

# demo-gus says "Uploading samples..." without a newline, then finds no display.
"${no_display[@]}" "$bin/demo-gus" -card1 >"$work/both" 2>&1 && fail "a show without a display did not fail"
[ "$(sed -n 1p "$work/both")" = "Uploading samples..." ] && sed -n 2p "$work/both" | grep -q '^demo-gus: no display' ||
  fail "one stream for both: $(cat "$work/both")"
"${no_display[@]}" "$bin/demo-gus" -card1 >"$work/out" 2>"$work/err" && fail "a show without a display did not fail"
[ "$(cat "$work/out")" = "Uploading samples..." ] && [ "$(tail -c 1 "$work/out")" = . ] ||
  fail "the program's own stream changed: $(od -c "$work/out" | head -3)"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q '^demo-gus: no display' "$work/err" || fail "standard error: $(cat "$work/err")"
echo "a sentence after the program's open line starts a line of its own, in the shared stream only"

# end_screen LOCALE [ENV...]: the end screen of a short headless run, as standard output got it.
end_screen() {
  local locale=$1; shift
  env LC_ALL="$locale" "$@" "$bin/demo-sb" --headless --key 3:esc -card1 2>/dev/null | tail -5
}
end_screen C.UTF-8 | grep -q '└─' || fail "no UTF-8 box lines in a UTF-8 locale"
for locale in C POSIX en_US.ISO-8859-1 no_SUCH.locale; do
  screen=$(end_screen "$locale")
  echo "$screen" | grep -q '^+--*+--*+$' || fail "$locale: no ASCII box lines: $screen"
  ! LC_ALL=C grep -q '[^ -~]' <<<"$screen" || fail "$locale: bytes beyond ASCII: $screen"
done
echo "box lines in UTF-8 only for a UTF-8 locale"

# On a terminal (script(1) gives the run one) with colours, and with NO_COLOR set.
on_terminal() { TERM=xterm env "$@" script -qec "LC_ALL=C.UTF-8 $bin/demo-sb --headless --key 3:esc -card1" /dev/null; }
on_terminal >"$work/colour" </dev/null
grep -q $'\x1b\[' "$work/colour" || fail "no colours on a terminal that has them"
NO_COLOR=1 on_terminal >"$work/plain" </dev/null
! grep -q $'\x1b' "$work/plain" || fail "colour codes with NO_COLOR set"
grep -q '└─' "$work/plain" || fail "no end screen with NO_COLOR set: $(tail -3 "$work/plain")"
NO_COLOR= on_terminal >"$work/empty" </dev/null
grep -q $'\x1b\[' "$work/empty" || fail "an empty NO_COLOR took the colours away"
echo "NO_COLOR gives the end screen without colour codes"
