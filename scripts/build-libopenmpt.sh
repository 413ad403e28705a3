#!/usr/bin/env bash
# Builds libopenmpt as a static library for another target from Debian's own
# source package, once per user: the result lives in the user's cache folder,
#   ${XDG_CACHE_HOME:-~/.cache}/tessarine/libopenmpt/KEY/prefix
# where KEY names the target, the source package's version and a hash of that
# version, the compiler's version and the configure line. Every checkout, a
# second clone or a tree built again, reuses it; a new source package, compiler
# or set of options makes a new entry (old ones stay until removed by hand).
# The checkout's build/deps/libopenmpt-<target>/prefix, which CMakePresets.json
# names, is made a link to the entry. Prints the install prefix on its last line.
# Usage: scripts/build-libopenmpt.sh i686|x86_64|wasm
#   i686, x86_64: Windows, with the mingw-w64 compilers
#   wasm: WebAssembly, with Emscripten
# JOBS sets the build's parallel jobs (default 2).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: build-libopenmpt.sh i686|x86_64|wasm}
say() { echo "build-libopenmpt: $*" >&2; }

# Only what the demo plays: every optional codec, output and program switched off.
common_options=(--disable-shared --enable-static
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
command -v "$compiler" >/dev/null || { say "$compiler missing (scripts/install-deps.sh $deps_option)"; exit 1; }

# The source package apt would fetch now, by its exact version (a binary-only
# rebuild's "+bN" is no part of the source's).
binary_version=$(apt-cache policy libopenmpt-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
if [[ -z $binary_version || $binary_version == "(none)" ]]; then
  say "apt knows no libopenmpt-dev (scripts/install-deps.sh installs it; apt-get update refreshes apt's lists)"
  exit 1
fi
source_version=$(apt-cache show "libopenmpt-dev=$binary_version" 2>/dev/null |
                 sed -nE 's/^Source: [^ ]+ \((.+)\)$/\1/p' | head -n 1)
source_version=${source_version:-${binary_version%+b[0-9]*}}
compiler_version=$("$compiler" --version 2>/dev/null | head -n 1)
hash=$(printf '%s\n' "$target" "$source_version" "$compiler_version" "${configure[*]}" | sha256sum)
key=$target-$source_version-${hash:0:16}
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/tessarine/libopenmpt
entry=$cache_root/$key
prefix=$entry/prefix

# The checkout's path to the entry: a link, made anew each time (build/deps may
# itself be a link to a folder that other checkouts share).
link_checkout() {
  local link=$repo/build/deps/libopenmpt-$target/prefix
  mkdir -p "$(dirname "$link")"
  if [[ -d $link && ! -L $link ]]; then rm -rf "$link"; fi
  ln -sfn "$prefix" "$link.new.$$"
  mv -Tf "$link.new.$$" "$link"
}
built() { [[ -f $prefix/lib/libopenmpt.a && -f $prefix/include/libopenmpt/libopenmpt.h ]]; }

# One build per entry at a time: a second call (test.sh starts these builds in
# the background, another checkout may need the same library) waits for the
# first, then finds its result.
mkdir -p "$cache_root"
exec 9>"$entry.lock"
if ! flock --nonblock 9; then
  say "waiting for another build of libopenmpt for $target ($entry)"
  flock 9
fi
if built; then
  link_checkout
  echo "libopenmpt for $host already built ($key)"
  echo "$prefix"
  exit 0
fi
command -v dpkg-source >/dev/null || { say "dpkg-source missing (dpkg-dev)"; exit 1; }

# The build happens in a folder of its own beside the entry and becomes the
# entry by one rename: a build that is stopped half-way leaves no entry that
# looks whole. Under the lock, a folder left by such a build is removed.
rm -rf "$cache_root/.build-$key".*
work=$(mktemp -d "$cache_root/.build-$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT HUP
logged() {  # logged LOG COMMAND...: runs the command into the log; shows its end when it fails
  local log=$1 status=0
  shift
  "$@" >"$work/$log" 2>&1 || status=$?
  if ((status)); then
    say "'$*' failed with status $status; the end of its log:"
    tail -n 30 "$work/$log" >&2
  fi
  return "$status"
}

# apt-get source needs a deb-src entry. We copy this machine's own Debian entry
# with the type changed, into a private apt state, so the system's apt is untouched.
apt_dir=$work/apt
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

say "building libopenmpt $source_version for $host into $entry"
mkdir -p "$work/src"
logged apt.log apt-get "${apt_options[@]}" update
(cd "$work/src" && logged apt.log apt-get "${apt_options[@]}" source "libopenmpt=$source_version")
tree=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libopenmpt-*' | head -n 1)
[[ -n $tree ]] || { say "source tree not unpacked"; exit 1; }

# Configured for the entry's final place, which the installed pkg-config file
# names, and installed into a staging folder.
cd "$tree"
logged configure.log "${configure[@]}" --prefix="$prefix"
logged make.log "${make[@]}" -j"${JOBS:-2}"
logged install.log "${make[@]}" install DESTDIR="$work/stage"
mkdir "$work/entry"
mv "$work/stage$prefix" "$work/entry/prefix"
mv "$work"/*.log "$work/entry/"
printf 'target: %s\nsource: libopenmpt %s\ncompiler: %s\nconfigure: %s\n' \
  "$target" "$source_version" "$compiler_version" "${configure[*]}" >"$work/entry/key"
cd /
rm -rf "$entry"
mv -T "$work/entry" "$entry"
link_checkout
say "built in $SECONDS s"
echo "$prefix"
