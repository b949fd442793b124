#!/bin/bash
# libopenmpt as a static WebAssembly library for demo-gus's page, from Debian's own source
# package of the version the native build links (so the web edition's music is the native
# one's, sample for sample). Built once into DIR; a finished DIR/prefix is left as it is.
# Usage: build_libopenmpt.sh DIR        (needs emscripten and apt access to Debian's sources)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(realpath -m "${1:?usage: build_libopenmpt.sh DIR}")
prefix=$dir/prefix
# The licence goes with the library into the page's notices; a DIR built before it was
# copied gets it from the sources still there.
keep_licence() { mkdir -p "$1/share/doc/libopenmpt" && cp "$dir/src/LICENSE" "$1/share/doc/libopenmpt/LICENSE"; }
if [ -f "$prefix/lib/libopenmpt.a" ]; then
  [ -f "$prefix/share/doc/libopenmpt/LICENSE" ] || keep_licence "$prefix" ||
    { echo "libopenmpt: $dir/src/LICENSE is gone: remove $dir and build again" >&2; exit 1; }
  exit 0
fi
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
echo "libopenmpt: building $version for WebAssembly (once)"
rm -rf src
mkdir src
tar xzf "$tarball" -C src --strip-components=1 || fail "cannot unpack $tarball"
cd src
flags="-O3 -msimd128"
emconfigure ./configure --host=wasm32-unknown-none --disable-shared --enable-static \
  --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
  --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sdl2 --without-sndfile \
  --without-flac CFLAGS="$flags" CXXFLAGS="$flags -fexceptions" >>"$log" 2>&1 || fail "configure failed"
emmake make -j"$(nproc)" libopenmpt.la >>"$log" 2>&1 || fail "make failed"
rm -rf "$prefix.new"
emmake make install-libLTLIBRARIES install-nobase_includeHEADERS prefix="$prefix.new" >>"$log" 2>&1 ||
  fail "install failed"
keep_licence "$prefix.new" || fail "cannot copy libopenmpt's LICENSE"
mv "$prefix.new" "$prefix"
echo "libopenmpt: $prefix/lib/libopenmpt.a"
