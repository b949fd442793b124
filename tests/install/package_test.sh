#!/bin/bash
# The Debian package: its control fields, its dependencies (one for each library the programs
# and modules link), its files, and the show run from the unpacked tree in another directory.
#   Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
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
check_tree "$root/usr" "$build"

# Each library a program or module needs must come from a package the package depends on.
depends=$(field Depends)
# The package names Depends lists, one a line (without versions, alternatives each on its own).
depended=$(echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }')
for elf in "$root"/usr/bin/* "$root"/usr/lib/zephor/*.so; do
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

run_show "$root/usr/bin" "$work"
echo "$(basename "$deb"): fields, dependencies and files in order, the show runs from it"
