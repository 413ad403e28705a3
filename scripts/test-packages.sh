#!/usr/bin/env bash
# Builds the packages and tests them as a user meets them:
#  - the .deb, build/<preset>/tessarine_<version>_amd64.deb: its fields and
#    contents, lintian's verdict, and, unpacked with dpkg-deb -x, the program
#    started as its menu entry says, playing the module;
#  - the Windows zip, build/windows/tessarine-<version>-win32.zip: its folder,
#    a stripped PE32 GUI program with its version resource, and, unzipped, the
#    program run under Wine from its folder, playing the module. Where this
#    kernel runs no 32-bit code, the 32-bit zip is still built and checked, and
#    the 64-bit one (build/windows-x64) is the one run, under wine64.
# The staged `cmake --install` tree is tested by CTest (label packaging).
# Prints the installed tree, the packages' sizes and the time taken; ends with
# a "packages: N passed, N failed" line and exits non-zero on any failure.
# Usage: scripts/test-packages.sh [LINUX_PRESET]   (linux by default; test.sh
#        passes the build it has already made)
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
linux_preset=${1:-linux}
linux_build=build/$linux_preset
python=/usr/bin/python3

suite=packages
source scripts/checks.sh

step "installing the packaging tools"
scripts/install-deps.sh --tests --windows --packages || { echo "FAIL installing dependencies"; failed=1; finish; }

step "the .deb"
linux_package() {
  cmake --preset "$linux_preset" >/dev/null && cmake --build --preset "$linux_preset" -j2 >/dev/null &&
    cmake --build --preset "$linux_preset" --target package
}
record "cpack makes the .deb" linux_package || finish
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $linux_build/CMakeCache.txt)
deb=$linux_build/tessarine_${version}_$(dpkg --print-architecture).deb
record "the .deb: fields, contents, lintian, and run as its menu entry says" \
  $python tests/packaging/check_install.py deb "$deb" "$version" assets/tessarine.ico

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$linux_build" --prefix /usr >/dev/null
echo "   installed tree (cmake --install --prefix /usr):"
(cd "$stage" && find . -type f -printf '%10s  %P\n' | sort -k2)

# The same choice of Wine as scripts/test-windows.sh: 32-bit where the kernel runs it.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  run_arch=i686 wine=/usr/lib/wine/wine wineserver=/usr/lib/wine/wineserver32
  export WINEARCH=win32
else
  echo "NOTE: this kernel runs no 32-bit programs (wine32 cannot start);"
  echo "      the 64-bit zip is the one run under Wine."
  run_arch=x86_64 wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
fi

windows_package() {  # windows_package ARCH PRESET
  scripts/build-libopenmpt-mingw.sh "$1" >/dev/null && cmake --preset "$2" -DTESSARINE_BUILD_TESTS=ON >/dev/null &&
    cmake --build --preset "$2" -j2 >/dev/null && cmake --build --preset "$2" --target package
}
zips=()
for arch in i686 x86_64; do
  if [[ $arch == i686 ]]; then preset=windows suffix=win32; else preset=windows-x64 suffix=win64; fi
  [[ $arch == i686 || $run_arch == x86_64 ]] || continue
  step "the Windows zip ($arch)"
  record "cpack makes the $arch zip" windows_package $arch $preset || continue
  zip=build/$preset/tessarine-$version-$suffix.zip
  zips+=("$zip")
  if [[ $arch == "$run_arch" ]]; then
    tests=$repo/build/$preset/tests/win32
    record "the $arch zip: contents, program, version resource, and run under Wine" \
      $python tests/packaging/check_zip.py "$zip" "$version" $arch --wine-e2e \
      --probe "$tests/probe.exe" --feed "$tests/waveout_feed.exe" --error-box "$tests/error_box.exe" \
      --wine "$wine" --wineserver "$wineserver" --prefix "$repo/build/wine-$arch" --out "$repo/build/wine-zip-test-$arch"
  else
    record "the $arch zip: contents, program and version resource" \
      $python tests/packaging/check_zip.py "$zip" "$version" $arch
  fi
done

echo "   packages:"
for package in "$deb" "${zips[@]}"; do
  printf '%10s  %s\n' "$(stat -c %s "$package")" "$package"
done
finish
