#!/bin/bash
# deb_src_lists.sh APT_ETC OUT_DIR: apt's source lists for Debian's source packages, made from
# the binary sources under APT_ETC (/etc/apt) in whichever form they are written: one-line
# entries in sources.list and sources.list.d/*.list (each "deb" line becomes a "deb-src" line
# with the same options, signed-by and all), and deb822 stanzas in sources.list.d/*.sources
# (Types naming "deb" becomes "deb-src"). Writes OUT_DIR/src.list and OUT_DIR/<name>.sources;
# fails when APT_ETC names no binary source at all.
set -euo pipefail
etc=${1:?usage: deb_src_lists.sh APT_ETC OUT_DIR} out=${2:?usage: deb_src_lists.sh APT_ETC OUT_DIR}
mkdir -p "$out"
found=0
: >"$out/src.list"
for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -nE 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f" >>"$out/src.list"
done
[ -s "$out/src.list" ] && found=1
for f in "$etc"/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  awk 'tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") { print "Types: deb-src"; n++; next } }
       { print } END { exit n ? 0 : 1 }' "$f" >"$out/$name" && found=1 || rm -f "$out/$name"
done
[ $found = 1 ] || { echo "no apt source (deb lines or Types: deb stanzas) under $etc" >&2; exit 1; }
