#!/usr/bin/env bash
# Builds libopenmpt as a static library for Windows from Debian's own source
# package, and installs it into a cache under the build tree so later builds reuse
# it. Prints the install prefix on its last line.
# Usage: scripts/build-libopenmpt-mingw.sh [i686|x86_64]
#   (default i686; installs into build/deps/libopenmpt-<arch>/prefix)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-i686}
host=$arch-w64-mingw32
cache=$repo/build/deps/libopenmpt-$arch
prefix=$cache/prefix

if [[ -f $prefix/lib/libopenmpt.a && -f $prefix/include/libopenmpt/libopenmpt.h ]]; then
  echo "libopenmpt for $host already built"
  echo "$prefix"
  exit 0
fi

command -v $host-g++-posix >/dev/null || { echo "build-libopenmpt-mingw: $host-g++ missing (scripts/install-deps.sh --windows)" >&2; exit 1; }
command -v dpkg-source >/dev/null || { echo "build-libopenmpt-mingw: dpkg-source missing (dpkg-dev)" >&2; exit 1; }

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
  echo "build-libopenmpt-mingw: no Debian apt sources found to copy" >&2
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
[[ -n $tree ]] || { echo "build-libopenmpt-mingw: source tree not unpacked" >&2; exit 1; }

# The posix thread model, as our own code uses: its std::mutex needs it.
cd "$tree"
./configure --host=$host CC=$host-gcc-posix CXX=$host-g++-posix --prefix="$prefix" --disable-shared --enable-static \
  --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-zlib \
  --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
  CXXFLAGS="-O2" CFLAGS="-O2" > "$cache/configure.log"
make -j"${JOBS:-2}" > "$cache/make.log"
make install > "$cache/install.log"
rm -rf "$cache/src"

echo "$prefix"
