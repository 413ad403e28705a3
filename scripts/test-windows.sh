#!/usr/bin/env bash
# Builds the 32-bit Windows program (build/windows/app/tessarine.exe), checks it
# is a self-contained PE32 GUI program, and runs its end-to-end tests under Wine
# on Xvfb. Where this machine's kernel runs no 32-bit code (wine32 cannot start
# at all), the same sources are built for 64-bit Windows and tested under wine64.
# Ends with a "windows: N passed, N failed (S s)" line; exits non-zero on any failure.
# Usage: scripts/test-windows.sh [--only TEXT]   (--only: only the Wine cases whose
#        name contains TEXT; one that matches none is refused with the list)
set -uo pipefail
only=()
case ${1-} in
  --only) [[ -n ${2-} ]] || { echo "usage: scripts/test-windows.sh [--only TEXT]" >&2; exit 2; }; only=(--only "$2") ;;
  '') ;;
  *) echo "usage: scripts/test-windows.sh [--only TEXT]" >&2; exit 2 ;;
esac

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo" || exit 2
suite=windows
source scripts/checks.sh

# shellcheck disable=SC2317 # called through set_up (shellcheck sees no call)
build() {  # build ARCH PRESET
  scripts/build-libopenmpt-mingw.sh "$1" >/dev/null &&
    cmake --preset "$2" -DTESSARINE_WERROR=ON -DTESSARINE_BUILD_TESTS=ON >/dev/null && cmake --build --preset "$2" -j2
}

step "installing Wine and the mingw-w64 compilers"
set_up "installing dependencies" scripts/install-deps.sh --windows || finish

step "building the 32-bit Windows program"
set_up "cross build for i686-w64-mingw32" build i686 windows || finish
exe32=build/windows/app/tessarine.exe

# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
pe32_gui() { file "$exe32" | grep -q 'PE32 executable (GUI) Intel 80386'; }
# Every DLL it imports is one of Windows' own: the C and C++ runtimes, libgcc,
# winpthread and libopenmpt are all linked in.
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
system_dlls_only() {
  local dlls
  mapfile -t dlls < <(i686-w64-mingw32-objdump -p "$exe32" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
  echo "   imports: ${dlls[*]}"
  for dll in "${dlls[@]}"; do
    case $dll in
      kernel32.dll | user32.dll | gdi32.dll | winmm.dll | msvcrt.dll | advapi32.dll | shell32.dll | ole32.dll | \
        oleaut32.dll | oleacc.dll) ;;
      *) echo "   not a system DLL: $dll"; return 1 ;;
    esac
  done
}
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
resources_inside() {
  i686-w64-mingw32-objdump -h "$exe32" | grep -q '\.rsrc' && ! ls build/windows/app/*.dll >/dev/null 2>&1
}
record "tessarine.exe is a PE32 GUI program for Intel 80386" pe32_gui
record "tessarine.exe imports system DLLs only" system_dlls_only
record "tessarine.exe carries its resources and no DLL lies beside it" resources_inside

# wine32 needs the kernel's 32-bit support; some virtual machines switch it off.
choose_wine
arch=$wine_arch builddir=build/windows
if [[ $arch == x86_64 ]]; then
  builddir=build/windows-x64
  step "building the 64-bit Windows program for the tests"
  set_up "cross build for x86_64-w64-mingw32" build x86_64 windows-x64 || finish
fi

# The module: ours, composed by the Linux build, else any XM module at hand.
module_dir=$repo/build/wine-module
mkdir -p "$module_dir"
module=$(fact MODULE_NAME)
for candidate in "build/dev/$module" "build/linux/$module" /usr/share/games/heroes/mod/*.xm; do
  if [[ -f $candidate ]]; then
    cp "$candidate" "$module_dir/$module"
    break
  fi
done
record "an XM module to play" test -f "$module_dir/$module" || finish

step "end-to-end tests under Wine ($arch)"
out=$repo/build/wine-test-$arch
rm -rf "$out"
run_suite wine -- /usr/bin/python3 tests/win32/e2e.py --exe "$repo/$builddir/app/tessarine.exe" --probe "$repo/$builddir/tests/win32/probe.exe" \
  --feed "$repo/$builddir/tests/win32/waveout_feed.exe" --error-box "$repo/$builddir/tests/common/error_box.exe" --wine "$wine" --wineserver "$wineserver" \
  --prefix "$repo/build/wine-$arch" --module-dir "$module_dir" --out "$out" "${only[@]}"
finish
