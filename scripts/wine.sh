# shellcheck shell=bash
# Which Wine runs the Windows tests: 32-bit Wine where this kernel runs 32-bit
# code, else 64-bit Wine and a 64-bit build of the same sources. Sourced by
# checks.sh, for the scripts that run the tests, and by test.sh, which builds
# the libopenmpt those need beforehand.

wine32_runs() { /usr/lib/wine/wine --version >/dev/null 2>&1; }  # whether 32-bit Wine starts here

# The variables are set for the script that sources this file.
# shellcheck disable=SC2034
choose_wine() {  # sets wine_arch, wine and wineserver
  if wine32_runs; then
    wine_arch=i686 wine=/usr/lib/wine/wine wineserver=/usr/lib/wine/wineserver32
    export WINEARCH=win32
  else
    echo "NOTE: this kernel runs no 32-bit programs (wine32 cannot start);"
    echo "      Wine runs the same sources built for 64-bit Windows."
    wine_arch=x86_64 wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
  fi
}
