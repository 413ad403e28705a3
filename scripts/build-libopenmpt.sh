#!/usr/bin/env bash
# Builds libopenmpt as a static library for another target from Debian's own
# source package, and installs it into a cache under the build tree so later
# builds reuse it. Prints the install prefix on its last line.
# Usage: scripts/build-libopenmpt.sh i686|x86_64|wasm
#   i686, x86_64: Windows, with the mingw-w64 compilers
#   wasm: WebAssembly, with Emscripten
#   (installs into build/deps/libopenmpt-<target>/prefix)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: build-libopenmpt.sh i686|x86_64|wasm}
# The cache by its real path, as its key below holds the prefix: a build/deps
# that links to another checkout's is that checkout's cache, used as it is.
cache=$(realpath -m "$repo/build/deps")/libopenmpt-$target
prefix=$cache/prefix
say() { echo "build-libopenmpt: $*" >&2; }

# One build per target at a time: a second call (test.sh starts these builds in
# the background, and a part may need one before it is through) waits for the
# first, then finds its result below.
mkdir -p "$(dirname "$cache")"
exec 9>"$cache.lock"
if ! flock --nonblock 9; then
  say "waiting for another build of libopenmpt for $target"
  flock 9
fi

# Only what the demo plays: every optional codec, output and program switched off.
common_options=(--prefix="$prefix" --disable-shared --enable-static
  --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-zlib
  --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc)
case $target in
  i686 | x86_64)
    host=$target-w64-mingw32
    # The posix thread model, as our own code uses: its std::mutex needs it.
    configure=(./configure --host="$host" CC="$host-gcc-posix" CXX="$host-g++-posix" "${common_options[@]}"
               CXXFLAGS="-O2" CFLAGS="-O2")
    make=(make)
    compiler=$host-g++-posix deps_option=--windows
    ;;
  wasm)
    host=wasm32-emscripten
    # Emscripten's linker runs JavaScript tools that need Debian's Node modules.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    # The library reports a bad module by throwing inside and catching at its C
    # interface: exceptions must be caught, which Emscripten leaves off by default.
    # SIMD as the program itself is built: every browser the page runs in has had it since 2021.
    configure=(emconfigure ./configure --host=wasm32 "${common_options[@]}"
               CXXFLAGS="-O2 -msimd128 -fexceptions" CFLAGS="-O2 -msimd128" LDFLAGS="-fexceptions")
    make=(emmake make)
    compiler=emcc deps_option=--web
    ;;
  *) say "unknown target $target"; exit 2 ;;
esac

# The cache is keyed by the configure line: a library built with other flags is
# built again. A cache that predates the record was built with today's line
# less SIMD, so only the WebAssembly one is redone.
options_file=$prefix/configure-options
built_with=$(cat "$options_file" 2>/dev/null || echo "${configure[*]// -msimd128/}")
# The prefix it names counts by its real path too: a checkout whose build/deps links
# here built the same library.
built_prefix=$(sed -nE 's/.*--prefix=([^ ]+).*/\1/p' <<<"$built_with")
[[ -z $built_prefix ]] || built_with=${built_with/"--prefix=$built_prefix"/"--prefix=$(realpath -m "$built_prefix")"}
if [[ -f $prefix/lib/libopenmpt.a && -f $prefix/include/libopenmpt/libopenmpt.h &&
      $built_with == "${configure[*]}" ]]; then
  echo "libopenmpt for $host already built"
  echo "$prefix"
  exit 0
fi
command -v "$compiler" >/dev/null || { say "$compiler missing (scripts/install-deps.sh $deps_option)"; exit 1; }
command -v dpkg-source >/dev/null || { say "dpkg-source missing (dpkg-dev)"; exit 1; }

# apt-get source needs a deb-src entry. We copy this machine's own Debian entry
# with the type changed, into a private apt state, so the system's apt is untouched.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
src_list=$apt_dir/sources.sources
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$src_list"
elif [[ -f /etc/apt/sources.list ]]; then
  src_list=$apt_dir/sources.list
  grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed -e 's/^deb[[:space:]]/deb-src /' > "$src_list"
else
  say "no Debian apt sources found to copy"
  exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$src_list" -o "Dir::Etc::SourceParts=/nonexistent"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")

rm -rf "$cache/src"
mkdir -p "$cache/src"
apt-get "${apt_options[@]}" update -qq
(cd "$cache/src" && apt-get "${apt_options[@]}" source -qq libopenmpt)

tree=$(find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name 'libopenmpt-*' | head -n 1)
[[ -n $tree ]] || { say "source tree not unpacked"; exit 1; }

cd "$tree"
"${configure[@]}" > "$cache/configure.log"
"${make[@]}" -j"${JOBS:-2}" > "$cache/make.log"
rm -rf "$prefix"
"${make[@]}" install > "$cache/install.log"
echo "${configure[*]}" > "$options_file"
rm -rf "$cache/src"

echo "$prefix"
