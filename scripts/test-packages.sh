#!/usr/bin/env bash
# Builds the packages and tests them as a user meets them:
#  - the .deb, built as the README says (preset linux) in two clones of this
#    commit, in folders of different depths, under different umasks, times and
#    time zones: the two must be the same bit for bit (their sha256 is printed).
#    One is then checked: its fields and contents, lintian's verdict (pedantic,
#    with information), hardening-check's, and, unpacked with dpkg-deb -x, the
#    program started as its menu entry says, playing the module;
#  - the Windows zip, build/windows/tessarine-<version>-win32.zip, made in the
#    same two clones and the same bit for bit: its folder, a stripped PE32 GUI
#    program with its version resource and manifest, and, unzipped, the
#    program run under Wine from its folder, playing the module. Where this
#    kernel runs no 32-bit code, the 32-bit zip is still built and checked, and
#    the 64-bit one (build/windows-x64) is the one run, under wine64.
# The staged `cmake --install` tree is tested by CTest (label packaging).
# Prints the installed tree, the packages' sizes and the time taken; ends with
# a "packages: N passed, N failed (S s)" line and exits non-zero on any failure.
# The clones hold this checkout's last commit, not changes not yet committed.
# Usage: scripts/test-packages.sh
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo" || exit 2
python=/usr/bin/python3
# Who the test packages name as their maintainer (see TESSARINE_MAINTAINER).
maintainer="Tessarine package test <package-test@example.org>"

suite=packages
source scripts/checks.sh

step "installing the packaging tools"
set_up "installing dependencies" scripts/install-deps.sh --tests --windows --packages || finish

step "the .deb, from two clones"
clones=$repo/build/reproducible
rm -rf "$clones"
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
in_clone() {  # in_clone FOLDER UMASK TZ COMMAND...: COMMAND in a clone of this commit, made if missing
  local folder=$1 mask=$2 zone=$3
  shift 3
  (
    umask "$mask" && export TZ=$zone &&
      { [[ -d $folder ]] || git clone --quiet --no-hardlinks "$repo" "$folder"; } && cd "$folder" && "$@"
  )
}
# The first clone takes what it can from the compiler cache (cmake/CompilerCache.cmake);
# the second compiles everything again (CCACHE_RECACHE), so the comparison holds
# compiled objects, ours of today, against whatever the cache kept.
# shellcheck disable=SC2317 # called through in_clone (shellcheck sees no call)
recompiled() { CCACHE_RECACHE=1 "$@"; }
# shellcheck disable=SC2317 # called through in_clone (shellcheck sees no call)
deb() {  # the README's commands for the .deb
  cmake --preset linux -DTESSARINE_MAINTAINER="$maintainer" >/dev/null &&
    cmake --build --preset linux -j2 >/dev/null && cmake --build --preset linux --target package >/dev/null
}
# A zone the machine does not know would quietly be UTC, and the two builds alike.
record "the second build's time zone is known: Pacific/Honolulu is UTC-10" \
  test "$(TZ=Pacific/Honolulu date +%z)" = -1000
record "cpack makes the .deb in build/reproducible/a (umask 022, UTC)" in_clone "$clones/a" 022 UTC deb || finish
record "cpack makes the .deb in build/reproducible/second/clone-b (umask 002, UTC-10)" \
  in_clone "$clones/second/clone-b" 002 Pacific/Honolulu recompiled deb || finish
linux_build=$clones/a/build/linux
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")
deb_name=tessarine_${version}_$(dpkg --print-architecture).deb
deb=$linux_build/$deb_name
(cd "$clones" && sha256sum "a/build/linux/$deb_name" "second/clone-b/build/linux/$deb_name" | sed 's/^/   /')
record "the two .debs are the same bit for bit" cmp "$deb" "$clones/second/clone-b/build/linux/$deb_name"
step "the .deb: fields, contents, lintian, hardening, and run as its menu entry says"
run_suite packaging.deb -- $python tests/packaging/check_install.py deb "$deb" "$version" assets/tessarine.ico

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$linux_build" --prefix /usr >/dev/null
echo "   installed tree (cmake --install --prefix /usr):"
(cd "$stage" && find . -type f -printf '%10s  %P\n' | sort -k2)

# The same choice of Wine as scripts/test-windows.sh: 32-bit where the kernel runs it.
choose_wine
run_arch=$wine_arch

# shellcheck disable=SC2317 # called through in_clone and record (shellcheck sees no call)
windows_package() {  # windows_package ARCH PRESET: the zip, with the Wine tests' programs beside it
  "$repo/scripts/build-libopenmpt-mingw.sh" "$1" >/dev/null &&
    cmake --preset "$2" -DTESSARINE_BUILD_TESTS=ON \
      -DTESSARINE_LIBOPENMPT_PREFIX="$repo/build/deps/libopenmpt-$1/prefix" >/dev/null &&
    cmake --build --preset "$2" -j2 >/dev/null && cmake --build --preset "$2" --target package >/dev/null
}
zips=()
for arch in i686 x86_64; do
  if [[ $arch == i686 ]]; then preset=windows suffix=win32; else preset=windows-x64 suffix=win64; fi
  [[ $arch == i686 || $run_arch == x86_64 ]] || continue
  step "the Windows zip ($arch)"
  zip=build/$preset/tessarine-$version-$suffix.zip
  if [[ $arch == i686 ]]; then
    # The zip we ship, from the two clones: the same bit for bit.
    record "cpack makes the $arch zip in build/reproducible/a (umask 022, UTC)" \
      in_clone "$clones/a" 022 UTC windows_package $arch $preset || continue
    record "cpack makes the $arch zip in build/reproducible/second/clone-b (umask 002, UTC-10)" \
      in_clone "$clones/second/clone-b" 002 Pacific/Honolulu recompiled windows_package $arch $preset || continue
    (cd "$clones" && sha256sum "a/$zip" "second/clone-b/$zip" | sed 's/^/   /')
    record "the two $arch zips are the same bit for bit" cmp "$clones/a/$zip" "$clones/second/clone-b/$zip"
    zip=$clones/a/$zip
  else
    record "cpack makes the $arch zip" windows_package $arch $preset || continue
  fi
  zips+=("$zip")
  if [[ $arch == "$run_arch" ]]; then
    tests=$(dirname "$zip")/tests
    step "the $arch zip: contents, program, version resource, and run under Wine"
    run_suite "packaging.zip-$arch" -- $python tests/packaging/check_zip.py "$zip" "$version" $arch --wine-e2e \
      --probe "$tests/win32/probe.exe" --feed "$tests/win32/waveout_feed.exe" --error-box "$tests/common/error_box.exe" \
      --wine "$wine" --wineserver "$wineserver" --prefix "$repo/build/wine-$arch" --out "$repo/build/wine-zip-test-$arch"
  else
    step "the $arch zip: contents, program and version resource"
    run_suite "packaging.zip-$arch" -- $python tests/packaging/check_zip.py "$zip" "$version" $arch
  fi
done

echo "   packages:"
for package in "$deb" "${zips[@]}"; do
  printf '%10s  %s\n' "$(stat -c %s "$package")" "$package"
done
finish
