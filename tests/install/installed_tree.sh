# Checks shared by the install and package tests (sourced): the files of an installed tree,
# and the show run from it, from a directory that has nothing to do with it.

# The end screen is looked for as a UTF-8 terminal shows it.
export LC_ALL=C.UTF-8

# The show's files, by the names the programs open.
SHOW_FILES="CNDNRO.MMX S-GL8A1.YNA BLAKLY.GRI PC-AUSD.GRI GSBUS-R.PCI PC-DSSD.OPS DRF-LTT.LUK DFDTA.DTF AGSDTT.GSS GUS.MSE"

fail() { echo "FAIL: $*" >&2; exit 1; }
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# check_tree PREFIX BUILD [PROGRAM_DIR]: every file of the installation under PREFIX, as BUILD
# made it, with the programs in PREFIX/PROGRAM_DIR (default bin).
check_tree() {
  local prefix=$1 build=$2 programs=${3:-bin} f
  for p in demo-sb demo-gus; do
    [ -x "$prefix/$programs/$p" ] || fail "$prefix/$programs/$p is missing or not executable"
    zcat "$prefix/share/man/man6/$p.6.gz" | grep -q "^\.TH ${p^^} 6 " || fail "no manual page $p(6)"
    f=$prefix/share/applications/zephor-$p.desktop
    grep -qx "Exec=$p -card1" "$f" || fail "$f does not start $p -card1"
    if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$f" || fail "$f is not valid"; fi
  done
  for f in "$build"/bin/*.so; do
    [ -f "$prefix/lib/zephor/$(basename "$f")" ] || fail "module $(basename "$f") is not in $prefix/lib/zephor"
  done
  for f in $SHOW_FILES; do
    cmp -s "$build/data/$f" "$prefix/share/zephor/$f" || fail "$prefix/share/zephor/$f differs from the build's or is missing"
  done
  for f in LICENSE THIRD-PARTY.md; do
    cmp -s "$SOURCE_ROOT/$f" "$prefix/share/doc/zephor/$f" || fail "$prefix/share/doc/zephor/$f is missing or not ours"
  done
  f=$prefix/share/icons/hicolor/256x256/apps/zephor.png
  # A PNG's first chunk (IHDR) holds its width and height as big-endian 32-bit numbers.
  [ "$(od -An -tx1 -j12 -N12 "$f" 2>/dev/null | tr -d ' \n')" = 494844520000010000000100 ] ||
    fail "$f is not a 256 x 256 PNG"
}

# run_show BIN_DIR WORK: both programs, headless, from an empty directory of WORK, find their
# files, play with music and end on the end screen.
run_show() {
  local bin=$1 elsewhere=$2/elsewhere p
  mkdir -p "$elsewhere"
  for p in demo-sb demo-gus; do
    (cd "$elsewhere" && "$bin/$p" --headless --key 3:esc -card1 >"$elsewhere/$p.out" 2>"$elsewhere/$p.err") ||
      fail "$bin/$p from $elsewhere ended with code $?: $(cat "$elsewhere/$p.err")"
    grep -q "└" "$elsewhere/$p.out" || fail "$p from $elsewhere left no end screen: $(head -5 "$elsewhere/$p.out")"
  done
}
