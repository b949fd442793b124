#!/bin/bash
# Each program's manual page names every option and every window key its --help lists, so
# the two cannot drift apart: a new option or key goes into dist/zephor.6.in as well (options
# under HOST OPTIONS, keys under KEYS).
# Usage: man_page_test.sh BIN_DIR MAN_DIR
set -euo pipefail
bin=$1 man=$2
fail=0
for p in demo-sb demo-gus; do
  help=$("$bin/$p" --help)
  # The page's words as a reader sees them: roff's \- as -, font changes and quotes gone.
  page=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/"//g' "$man/$p.6")
  section() { awk -v s="$1" '/^\.SH/ { on = ($0 ~ "^\\.SH \"?" s) ; next } on' <<<"$page"; }
  options=$(section "HOST OPTIONS")
  keys=$(section KEYS | tr '\n' ' ')
  # Options: the first word of each help line that starts with --.
  for o in $(sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p' <<<"$help"); do
    grep -qE -- "(^|[ ,])$o( |,|$)" <<<"$options" || {
      echo "$p --help lists $o, but its manual page does not: add it under HOST OPTIONS in dist/zephor.6.in"; fail=1; }
  done
  # Keys: the left column of the help's "Keys in the window" lines, each name between commas.
  while IFS= read -r k; do
    [[ " $keys " =~ [^A-Za-z0-9+]"$k"[^A-Za-z0-9+] ]] || {
      echo "$p --help lists the key $k, but its manual page does not: add it under KEYS in dist/zephor.6.in"; fail=1; }
  done < <(awk '/^Keys in the window:/ { on = 1; next } /^$/ { on = 0 } on' <<<"$help" |
           sed 's/^  \(.*[^ ]\)  .*/\1/' | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep .)
done
[ $fail = 0 ] || exit 1
echo "both manual pages name every option and key --help lists"
