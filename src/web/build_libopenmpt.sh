#!/bin/bash
# libopenmpt as static WebAssembly libraries for demo-gus, from Debian's own source package of
# the version the native build links (so the web edition's music is the native one's, sample
# for sample). Two builds of it, each into DIR/KIND/prefix: `page`, small (the page's visitors
# download it; the music costs the page's worker little either way), and `node`, fast (the
# Node edition measures the wasm build's speed). A finished build of the same flags is left as
# it is.
# Usage: build_libopenmpt.sh DIR        (needs emscripten and apt access to Debian's sources)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(realpath -m "${1:?usage: build_libopenmpt.sh DIR}")
# KIND FLAGS: -Os makes the page's copy a fifth smaller (gzipped), its rendering a quarter slower.
kinds=(page node)
declare -A kind_flags=([page]="-Os" [node]="-O3 -msimd128")
done_flags() { cat "$dir/$1/prefix/flags" 2>/dev/null || true; }
todo=()
for kind in "${kinds[@]}"; do
  [ "$(done_flags "$kind")" = "${kind_flags[$kind]}" ] && [ -f "$dir/$kind/prefix/lib/libopenmpt.a" ] ||
    todo+=("$kind")
done
[ ${#todo[@]} -gt 0 ] || exit 0
version=$(dpkg-query -W -f='${Version}' libopenmpt-dev 2>/dev/null | sed 's/-[^-]*$//') || true
[ -n "$version" ] || { echo "libopenmpt: the native libopenmpt-dev is not installed" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"
log=$dir/build.log
: > "$log"
fail() { tail -20 "$log" >&2; echo "libopenmpt: $1 (whole log: $log)" >&2; exit 1; }

# The source package through apt lists of our own: the system's sources and lists stay as they are.
tarball=libopenmpt_$version.orig.tar.gz
if [ ! -f "$tarball" ]; then
  echo "libopenmpt: fetching Debian's source package $version"
  rm -rf apt && mkdir -p apt/lists/partial
  "$here/deb_src_lists.sh" /etc/apt "$dir/apt/sources" 2>>"$log" ||
    fail "no apt source to find Debian's source package from"
  apt=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$dir/apt/sources" -o Dir::State::Lists="$dir/apt/lists")
  # A source without source packages (a third party's) fails the update; apt-get source says
  # whether the one we need was found.
  apt-get "${apt[@]}" update -qq >>"$log" 2>&1 || echo "libopenmpt: apt-get update of the source lists had errors (see $log)"
  apt-get "${apt[@]}" source --download-only "libopenmpt=$(dpkg-query -W -f='${Version}' libopenmpt-dev)" \
    >>"$log" 2>&1 || fail "apt-get source failed"
  [ -f "$tarball" ] || fail "the source package has no $tarball"
fi

# The orig tarball is the autotools release: ./configure, not libopenmpt's own makefiles.
# --host=wasm32-unknown-none makes it a cross build its config.sub knows; -fexceptions because
# the engine catches what libopenmpt throws on a bad file; every optional library is left out.
# build KIND: one build, its log in DIR/KIND/build.log.
build() {
  local kind=$1 flags=${kind_flags[$1]} out=$dir/$1
  local log=$out/build.log
  rm -rf "$out" && mkdir -p "$out/src" && : > "$log" || return 1
  tar xzf "$dir/$tarball" -C "$out/src" --strip-components=1 >>"$log" 2>&1 ||
    { echo "cannot unpack $tarball" >>"$log"; return 1; }
  cd "$out/src"
  emconfigure ./configure --host=wasm32-unknown-none --disable-shared --enable-static \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sdl2 --without-sndfile \
    --without-flac CFLAGS="$flags" CXXFLAGS="$flags -fexceptions" >>"$log" 2>&1 ||
    { echo "configure failed" >>"$log"; return 1; }
  emmake make -j"$jobs" libopenmpt.la >>"$log" 2>&1 || { echo "make failed" >>"$log"; return 1; }
  emmake make install-libLTLIBRARIES install-nobase_includeHEADERS prefix="$out/prefix" >>"$log" 2>&1 ||
    { echo "install failed" >>"$log"; return 1; }
  mkdir -p "$out/prefix/share/doc/libopenmpt" && cp LICENSE "$out/prefix/share/doc/libopenmpt/LICENSE" &&
    echo "$flags" > "$out/prefix/flags"
}

# The builds side by side, each with its share of the cores.
jobs=$(( ($(nproc) + ${#todo[@]} - 1) / ${#todo[@]} ))
echo "libopenmpt: building $version for WebAssembly (${todo[*]}; once)"
# The single build of earlier trees, in DIR itself, is not used any more.
rm -rf "$dir/prefix" "$dir/src"
pids=()
for kind in "${todo[@]}"; do
  build "$kind" &
  pids+=($!)
done
failed=0
for i in "${!todo[@]}"; do
  wait "${pids[$i]}" && continue
  failed=1
  tail -20 "$dir/${todo[$i]}/build.log" >&2
  echo "libopenmpt: the ${todo[$i]} build failed (whole log: $dir/${todo[$i]}/build.log)" >&2
done
[ $failed = 0 ] || exit 1
for kind in "${todo[@]}"; do echo "libopenmpt: $dir/$kind/prefix/lib/libopenmpt.a"; done
