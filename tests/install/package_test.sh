#!/bin/bash
# The Debian package: its control fields, its dependencies (one for each library the programs
# and modules link), its files, Debian's own check of it (lintian: no error, no warning, and
# none of the pedantic hardening and section findings), and the show run from the unpacked
# tree in another directory. A debug build (the sanitizers') is packed unoptimised, so its
# checked functions are not looked for.
#   Usage: package_test.sh BUILD_DIR VERSION BUILD_TYPE
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2 build_type=${3:-RelWithDebInfo}
. "$(dirname "$0")/installed_tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zephor ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

root=$work/root
dpkg-deb -x "$deb" "$root"
check_tree "$root/usr" "$build" games
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/usr/share/doc/zephor/copyright" ||
  fail "the copyright file is not in the machine-readable form"
zcat "$root/usr/share/doc/zephor/changelog.gz" | head -1 | grep -q "^zephor ($version) " ||
  fail "the changelog's first entry is not version $version"
[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar t | grep -E 'post(inst|rm)')" ] || fail "the package has maintainer scripts"

# lintian's findings, all of them shown; any error or warning fails, and so does any of the
# pedantic ones about hardening, unneeded sections and the section.
lintian --pedantic --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
! grep -E '^(E|W): ' "$work/lintian.txt" || fail "lintian finds errors or warnings"
pedantic='hardening-|binary-has-unneeded-section|package-section-'
[ "$build_type" != Debug ] || pedantic='hardening-no-(relro|bindnow|pie)|binary-has-unneeded-section|package-section-'
! grep -E "$pedantic" "$work/lintian.txt" || fail "lintian finds the above"

# Each library a program or module needs must come from a package the package depends on.
depends=$(field Depends)
# The package names Depends lists, one a line (without versions, alternatives each on its own).
depended=$(echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }')
for elf in "$root"/usr/games/* "$root"/usr/lib/zephor/*.so; do
  for soname in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v s="$soname" '$1 == s && !found { print $NF; found = 1 }')
    [ -n "$path" ] || fail "$(basename "$elf") needs $soname, which this system does not have"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
            dpkg -S "${path#/usr}" 2>/dev/null || true)
    pkg=${owner%%:*}
    [ -n "$pkg" ] || fail "no package ships $path ($soname)"
    echo "$depended" | grep -qxF "$pkg" ||
      fail "$(basename "$elf") needs $soname from $pkg, but Depends is: $depends"
  done
done

run_show "$root/usr/games" "$work"
echo "$(basename "$deb"): fields, dependencies and files in order, the show runs from it"
