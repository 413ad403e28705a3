#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine. Prints one
# line per phase (what it installs, how long it took); apt's, dpkg's and npm's
# own output goes to build/logs/install-deps.log (in a temporary file where the
# checkout is another user's, as when root runs it in a user's folder, so that the
# user's build tree holds nothing of root's), whose end is shown if a phase fails.
# Usage: scripts/install-deps.sh [--tests] [--windows] [--web] [--packages] [--fresh-machine]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

want_tests=0
want_windows=0
want_web=0
want_packages=0
want_fresh=0
for arg in "$@"; do
  case "$arg" in
    --tests) want_tests=1 ;;
    --windows) want_windows=1 ;;
    --web) want_web=1 ;;
    --packages) want_packages=1 ;;
    --fresh-machine) want_fresh=1 ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

packages=(build-essential cmake pkg-config libgtk-3-dev libsdl2-dev libopenmpt-dev)
if (( want_tests )); then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev openmpt123 xmp heroes-sound-tracks
             xvfb xauth xdotool imagemagick openbox wmctrl x11-utils sox python3 python3-pil
             fonts-dejavu-core xfonts-base libgtk-3-bin dbus-daemon at-spi2-core python3-pyatspi python3-numpy
             desktop-file-utils appstream man-db)
  # The package tests: launchers of the menu entry (gio, dex; gtk-launch comes
  # with libgtk-3-bin), Debian's checkers of the .deb (lintian, hardening-check)
  # and exiftool for the Windows program's properties.
  packages+=(libglib2.0-bin dex lintian devscripts libimage-exiftool-perl)
  # Fuzzing and sanitizer builds: clang with libFuzzer and its sanitizer runtimes,
  # and the symbolizer that puts names in their reports.
  packages+=(clang libclang-rt-14-dev llvm-14)
  # scripts/check-format.sh: the layout .clang-format describes; scripts/check-scripts.sh:
  # every shell script as shellcheck reads it.
  # Python's layout and lint (black, flake8) beside them; the JavaScript's tools
  # come from npm (package.json at the top, below).
  packages+=(clang-format shellcheck black flake8)
  # Every build tree compiles through ccache where it is installed
  # (cmake/CompilerCache.cmake), its cache in the user's cache folder: a second
  # clone's builds take their objects from there.
  packages+=(ccache)
  command -v npm >/dev/null || packages+=(npm)
  # The slow-sound test and scripts/stress-e2e.sh: a private sound server the tests
  # freeze and kill (parec hears it), and CPU burners for a busy machine.
  packages+=(pulseaudio pulseaudio-utils stress-ng)
  # The desktops of today: a headless Wayland compositor with XWayland (weston,
  # whose screenshooter photographs it), and a private PipeWire with its session
  # manager and PulseAudio server (pw-dump shows the streams, pw-record hears them).
  packages+=(weston xwayland pipewire pipewire-bin pipewire-pulse wireplumber)
  # The window managers of KDE and GNOME, on X11 and as their Wayland sessions with
  # XWayland (KWin raises a clicked window over any dialog that is not that
  # window's child): the window-manager test runs the message box under each.
  packages+=(kwin-x11 kwin-wayland mutter gnome-shell)
  # A screen reader, Orca, whose log says what it would speak.
  packages+=(orca)
fi
if (( want_windows )); then
  packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 dpkg-dev wine wine32:i386 xvfb xauth xdotool
             imagemagick openbox wmctrl x11-utils)
  # ALSA's own plugins for 32-bit programs too: once the 64-bit ones are in (PulseAudio
  # brings them), ALSA's configuration names a plugin that 32-bit Wine must find, or
  # it sees no sound device at all.
  packages+=(libasound2-plugins:i386)
  # Wine's own fonts, Marlett among them, which draws the captions' buttons (without
  # it the close button shows as the letter "r").
  packages+=(fonts-wine)
  # Where the kernel runs no 32-bit code, the Wine tests run a 64-bit build of the
  # same sources; the end-to-end checks read screenshots and sound with these.
  packages+=(wine64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 openmpt123 python3 python3-pil
             python3-numpy file)
fi
if (( want_web )); then
  # Emscripten and libopenmpt's source for it; the page's tests drive Chromium and
  # Firefox from Node (puppeteer-core and axe-core, from npm below), and WebKit's
  # MiniBrowser through WebKitWebDriver on a private X display, hear the page
  # through a private PulseAudio and compare with openmpt123's render; wabt
  # counts the SIMD instructions and brotli sizes the files as a server would
  # send them; terser makes the page's own scripts small; the folder's and the
  # replay's checks are Python scripts on the test toolkit, which needs PIL.
  packages+=(emscripten dpkg-dev chromium firefox-esr webkit2gtk-driver xvfb xauth fonts-dejavu-core pulseaudio
             pulseaudio-utils openmpt123 wabt brotli terser python3 python3-pil)
  command -v npm >/dev/null || packages+=(npm)
fi

if (( want_packages )); then
  # CPack's .deb computes its dependencies with dpkg-shlibdeps and file; the second
  # build of the reproducibility check runs in a named time zone, which tzdata knows.
  packages+=(dpkg-dev file tzdata)
fi
if (( want_fresh )); then
  # A minimal Debian made from this machine's own apt sources, to run the
  # README's commands on as a new user would.
  packages+=(mmdebstrap)
fi

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

if [[ -O $repo ]]; then
  log=$repo/build/logs/install-deps.log
  mkdir -p "$(dirname "$log")"
else
  log=$(mktemp -t tessarine-install-deps.XXXXXX.log)
fi
echo "install-deps $* ($(date -u '+%F %T') UTC)" >"$log"
phase() {  # phase WHAT COMMAND...: one step, its output in the log, one line on the screen
  local what=$1 start=$SECONDS status=0
  shift
  printf '\n== %s\n$ %s\n' "$what" "$*" >>"$log"
  "$@" >>"$log" 2>&1 || status=$?
  if ((status)); then
    echo "install-deps: $what: failed with exit status $status after $((SECONDS - start)) s; the end of $log:" >&2
    tail -n 40 "$log" | sed 's/^/  /' >&2
    exit "$status"
  fi
  echo "install-deps: $what ($((SECONDS - start)) s)"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
mapfile -t wanted < <(printf '%s\n' "${packages[@]}" | sort -u)
if (( ${#missing[@]} )); then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  if (( want_windows )) && ! dpkg --print-foreign-architectures | grep -qx i386; then
    phase "adding the i386 architecture for 32-bit Wine" as_root dpkg --add-architecture i386
  fi
  phase "apt-get update" as_root apt-get -o DPkg::Lock::Timeout=900 update
  shown=$(printf '%s ' "${missing[@]:0:8}")
  (( ${#missing[@]} <= 8 )) || shown+="and $(( ${#missing[@]} - 8 )) more"
  phase "installing ${#missing[@]} of ${#wanted[@]} packages (${shown% }) with what they need" \
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends \
    "${missing[@]}"
  # Some font packages fill their folders after fontconfig's caches were made in the
  # same install; a stale cache makes every program that loads fonts (the window
  # manager among them) slow to start until it is rebuilt.
  if command -v fc-cache >/dev/null; then phase "fontconfig's caches made again" as_root fc-cache -s; fi
else
  echo "install-deps: all ${#wanted[@]} packages are installed"
fi

# node_modules exactly as a package-lock.json locks it, again only when the lock
# changed. npm ci makes it once per lock, Node and npm; a copy waits in the user's
# cache folder, keyed by the three, for the next clone, which copies it (a second
# or two) instead of having npm unpack and check every package again (half a minute).
node_cache=${XDG_CACHE_HOME:-$HOME/.cache}/tessarine/node_modules
node_key() {  # node_key DIR: the cache's key for DIR's lock
  cat "$1/package-lock.json" <(node --version) <(npm --version) | sha256sum | cut -c1-16
}
node_copied() {  # node_copied DIR KEPT: DIR/node_modules a copy of KEPT's
  rm -rf "$1/node_modules" && cp -a "$2/node_modules" "$1/" && touch "$1/node_modules/.package-lock.json"
}
node_installed() {  # node_installed DIR KEPT [VAR=VALUE...]: npm ci in DIR, its result kept as KEPT
  local dir=$1 kept=$2 new
  shift 2
  env -C "$dir" "$@" npm ci --no-audit --no-fund || return
  # Copied aside, then renamed into place: a run beside this one sees all of it or none.
  mkdir -p "$node_cache" && new=$(mktemp -d "$node_cache/.new.XXXXXX") && cp -a "$dir/node_modules" "$new/" &&
    { mv -T "$new" "$kept" 2>/dev/null || rm -rf "$new"; }
}
node_packages() {  # node_packages WHAT DIR [VAR=VALUE...]: DIR's node_modules as its lock says
  local what=$1 dir=$2 kept where
  shift 2
  where=${dir#"$repo"} where=${where#/}
  if [[ -n $where ]]; then where="in $where"; else where="at the top"; fi
  [[ ! $dir/node_modules/.package-lock.json -nt $dir/package-lock.json ]] || return 0
  kept=$node_cache/$(node_key "$dir")
  if [[ -f $kept/node_modules/.package-lock.json ]]; then
    phase "$what (node_modules as npm ci made it for this lock, from $kept)" node_copied "$dir" "$kept"
  else
    phase "$what (npm ci $where)" node_installed "$dir" "$kept" "$@"
  fi
}

# The JavaScript's formatter and linter (Prettier, ESLint), from package.json at the top.
if (( want_tests )); then node_packages "Prettier and ESLint" "$repo"; fi

# The page tests' Node packages; puppeteer drives Debian's browsers and never
# downloads one of its own.
if (( want_web )); then
  node_packages "the page tests' Node packages" "$repo/tests/web" PUPPETEER_SKIP_DOWNLOAD=1
fi
