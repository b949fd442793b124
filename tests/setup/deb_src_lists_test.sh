#!/bin/bash
# The web build's source lists, from apt's sources in each form Debian writes them: as apt
# itself reads the lists made (the index targets it would fetch, offline), every binary source
# becomes the same source of source packages, its options kept; nothing else comes in.
# Usage: deb_src_lists_test.sh SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
key=/usr/share/keyrings/debian-archive-keyring.gpg

classic="# the installer's
deb [arch=amd64 signed-by=$key] http://deb.debian.org/debian bookworm main contrib
  deb http://deb.debian.org/debian bookworm-backports main
#deb http://old.example/debian bullseye main
deb-src http://deb.debian.org/debian bookworm main"
deb822="Types: deb
# a comment inside the stanza
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $key

Types: deb deb-src
URIs: http://security.debian.org/debian-security
Suites: bookworm-security
Components: main non-free-firmware
Signed-By: $key"
only_src="Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main"

# case NAME: writes the sample /etc/apt of that name under $work/NAME/etc.
setup() {
  local etc=$work/$1/etc
  mkdir -p "$etc/sources.list.d"
  case $1 in
    classic) echo "$classic" >"$etc/sources.list" ;;
    classic-in-parts) echo "$classic" >"$etc/sources.list.d/debian.list"; echo "$only_src" >"$etc/sources.list.d/src.sources" ;;
    deb822) echo "$deb822" >"$etc/sources.list.d/debian.sources"; echo "deb http://old.example/x y z" >"$etc/sources.list.d/off.list.disabled" ;;
    both) echo "$classic" >"$etc/sources.list"; echo "$deb822" >"$etc/sources.list.d/debian.sources" ;;
    none) echo "# nothing here" >"$etc/sources.list"; echo "$only_src" >"$etc/sources.list.d/src.sources" ;;
  esac
}
# targets NAME: what apt would fetch from the lists made for NAME, one "site suite component" a line.
targets() {
  mkdir -p "$work/$1/lists/partial"
  apt-get -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$work/$1/out" \
    -o Dir::State::Lists="$work/$1/lists" indextargets --no-release-info \
    --format '$(CREATED_BY) $(SITE) $(RELEASE) $(COMPONENT)' | sort -u
}

c1="Sources http://deb.debian.org/debian bookworm contrib
Sources http://deb.debian.org/debian bookworm main
Sources http://deb.debian.org/debian bookworm-backports main"
d1="Sources http://deb.debian.org/debian bookworm main
Sources http://deb.debian.org/debian bookworm-updates main
Sources http://security.debian.org/debian-security bookworm-security main
Sources http://security.debian.org/debian-security bookworm-security non-free-firmware"
while IFS='|' read -r name expected; do
  setup "$name"
  "$script" "$work/$name/etc" "$work/$name/out" || fail "$name: the script failed"
  got=$(targets "$name")
  want=$(printf '%b' "$expected" | sort -u)
  [ "$got" = "$want" ] || fail "$name: apt would fetch
$got
instead of
$want"
  ! grep -rq old.example "$work/$name/out" || fail "$name: a commented or disabled source came in"
  if [ "$name" != deb822 ]; then
    grep -qF "deb-src [arch=amd64 signed-by=$key] http://deb.debian.org/debian bookworm main contrib" "$work/$name/out/src.list" ||
      fail "$name: the one-line entry lost its options"
  fi
  echo "$name: $(echo "$got" | wc -l) source indexes"
done <<EOF2
classic|${c1//$'\n'/\\n}
classic-in-parts|${c1//$'\n'/\\n}
deb822|${d1//$'\n'/\\n}
both|${c1//$'\n'/\\n}\n${d1//$'\n'/\\n}
EOF2
setup none
if "$script" "$work/none/etc" "$work/none/out" 2>"$work/none.err"; then fail "no binary source, yet the script passed"; fi
grep -q "no apt source" "$work/none.err" || fail "no binary source: $(cat "$work/none.err")"
echo "each form of apt's sources gives the same source indexes"
