"""The installed demo as a user's system meets it: the files an install puts
under its prefix, checked by the desktop's own validators, and the program
started exactly as the menu entry says, with our module playing.

Usage:
  check_install.py tree BUILD_DIR VERSION ICON_FILE
      installs BUILD_DIR with `cmake --install` into a staging directory (DESTDIR)
  check_install.py deb PACKAGE VERSION ICON_FILE
      checks the .deb's fields, contents and lintian's verdict, then unpacks it
      with `dpkg-deb -x` into a temporary root

ICON_FILE is the window icon; the menu's small icons must show the same images.
"""

import configparser
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

from PIL import Image

from testkit import DEADLINE, HANG, X11Session, check, eventually, finish, require_tools
from testkit.processes import wait_exit
from testkit.audio import correlation, from_first_sound, openmpt_render, read_samples, rms
from testkit.facts import APP_ID, MODULE_NAME, RATE, TITLE

LISTEN_SECONDS = 4
ICON_SIZES = (16, 32, 48, 128, 256)


def expected_files(layout):
    """Every file an install puts under the prefix. A plain install keeps the
    program in bin/ and the licence as it is; the .deb follows Debian's rules:
    a game's program in games/, a compressed manual page, and the licence as the
    copyright file beside a changelog."""
    files = {
        f"share/tessarine/{MODULE_NAME}",
        f"share/applications/{APP_ID}.desktop",
        f"share/metainfo/{APP_ID}.metainfo.xml",
    } | {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    if layout == "plain":
        return files | {"bin/tessarine", "share/man/man6/tessarine.6", "share/doc/tessarine/LICENSE"}
    return files | {
        "games/tessarine",
        "share/man/man6/tessarine.6.gz",
        "share/doc/tessarine/copyright",
        "share/doc/tessarine/changelog.gz",
    }


def files_under(directory):
    return {os.path.relpath(os.path.join(d, f), directory) for d, _, names in os.walk(directory) for f in names}


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def validator_findings(args):
    """Exit code and the warning or error lines of a validator's report."""
    result = subprocess.run(args, capture_output=True, text=True)
    lines = (result.stdout + result.stderr).splitlines()
    findings = [line for line in lines if re.match(r"\s*[EW]: |.*: (error|warning): ", line)]
    return result.returncode, findings


def check_files(root, prefix, layout, version, icon_file):
    """The installed tree, file by file, and what the desktop's tools make of it."""
    installed = files_under(root + prefix) if os.path.isdir(root + prefix) else set()
    wanted = expected_files(layout)
    check(
        f"the install holds exactly the expected {len(wanted)} files",
        installed == wanted,
        f"missing {sorted(wanted - installed)}, unexpected {sorted(installed - wanted)}",
    )
    share = root + prefix + "/share"
    desktop_file = f"{share}/applications/{APP_ID}.desktop"
    metainfo_file = f"{share}/metainfo/{APP_ID}.metainfo.xml"
    if not (os.path.exists(desktop_file) and os.path.exists(metainfo_file)):
        return None

    code, findings = validator_findings(["desktop-file-validate", desktop_file])
    check("desktop-file-validate accepts the menu entry", code == 0 and not findings, "; ".join(findings))
    result = subprocess.run(
        ["appstreamcli", "validate", "--pedantic", "--no-net", metainfo_file], capture_output=True, text=True
    )
    hints = [line for line in result.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
    check(
        "appstreamcli validate --pedantic --no-net has nothing to say of the metainfo",
        result.returncode == 0 and not hints,
        "; ".join(hints),
    )

    entry = read_desktop_entry(desktop_file)
    check(
        "the entry starts the program in the module's folder, whatever the prefix",
        entry.get("Path") == f"{prefix}/share/tessarine",
        entry.get("Path"),
    )
    program = f"{prefix}/{'bin' if layout == 'plain' else 'games'}/tessarine"
    check(
        "the entry names the installed program by its full path",
        shlex.split(entry.get("Exec", "")) == [program],
        entry.get("Exec"),
    )
    check("the entry's icon is the application id", entry.get("Icon") == APP_ID, entry.get("Icon"))
    metainfo = ElementTree.parse(metainfo_file).getroot()
    releases = [r.get("version") for r in metainfo.iter("release")]
    check(
        "the metainfo names the id, the entry and this version's release",
        metainfo.findtext("id") == APP_ID
        and metainfo.findtext("launchable") == f"{APP_ID}.desktop"
        and releases[:1] == [version],
        f"id {metainfo.findtext('id')}, releases {releases}",
    )

    check_icons(share, icon_file)
    manual = next(
        (
            f"{share}/man/man6/{name}"
            for name in ("tessarine.6", "tessarine.6.gz")
            if os.path.exists(f"{share}/man/man6/{name}")
        ),
        None,
    )
    if manual:
        rendered = subprocess.run(
            ["man", "--warnings", "-l", manual],
            capture_output=True,
            text=True,
            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"),
        )
        check(
            "the manual page renders without warnings and tells where the module is looked for",
            rendered.returncode == 0
            and not rendered.stderr.strip()
            and f"{prefix}/share/tessarine/{MODULE_NAME}" in rendered.stdout,
            rendered.stderr.strip()[:300],
        )
    return entry


def check_icons(share, icon_file):
    for size in ICON_SIZES:
        path = f"{share}/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"
        image = Image.open(path) if os.path.exists(path) else None
        check(
            f"{size} px icon is a {size} x {size} PNG with transparency",
            image is not None and image.format == "PNG" and image.size == (size, size) and image.mode == "RGBA",
            image and f"{image.format} {image.size} {image.mode}",
        )
    window_icon = Image.open(icon_file)
    for size in (16, 32, 48):
        window_icon.size = (size, size)
        menu_icon = Image.open(f"{share}/icons/hicolor/{size}x{size}/apps/{APP_ID}.png").convert("RGBA")
        check(
            f"{size} px menu icon shows the window icon's {size} px image",
            list(menu_icon.getdata()) == list(window_icon.convert("RGBA").getdata()),
        )


def run_from_entry(root, prefix, entry, workdir):
    """Starts the program as a launcher would, only inside ROOT: the entry's
    Exec looked up on a PATH of the root's program folders, in the entry's Path."""
    argv = shlex.split(entry.get("Exec", ""))
    search = os.pathsep.join([root + prefix + "/bin", root + prefix + "/games"])
    if argv and os.path.isabs(argv[0]):
        program = root + argv[0] if os.access(root + argv[0], os.X_OK) else None
    else:
        program = shutil.which(argv[0], path=search) if argv else None
    check("Exec names a program installed under the root", program is not None, entry.get("Exec"))
    cwd = root + entry.get("Path", "")
    check(
        f"the entry's Path exists under the root and holds {MODULE_NAME}", os.path.isfile(f"{cwd}/{MODULE_NAME}"), cwd
    )
    if program is None or not os.path.isdir(cwd):
        return

    capture = os.path.join(workdir, "capture.raw")
    with X11Session() as x:
        proc = x.start(
            [program] + argv[1:], cwd=cwd, extra_env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture}
        )
        try:
            wid = x.wait_window(f"^{TITLE}$")
            check("the window appears", wid is not None)
            wm_class = x.run(["xprop", "-id", str(wid), "WM_CLASS"]).stdout
            classes = re.findall(r'"([^"]*)"', wm_class)
            check(
                "StartupWMClass is the menu entry's id, as the window's class and app id are",
                entry.get("StartupWMClass") == APP_ID,
                str(entry.get("StartupWMClass")),
            )
            check(
                "StartupWMClass is the window's class, so docks group it",
                classes[1:2] == [entry.get("StartupWMClass")],
                f"{wm_class.strip()}, entry says " f"{entry.get('StartupWMClass')}",
            )
            try:
                eventually(
                    lambda: len(from_first_sound(read_samples(capture))) >= LISTEN_SECONDS * 2 * RATE,
                    DEADLINE,
                    f"{LISTEN_SECONDS} s of music in the capture",
                    interval=0.25,
                )
            except AssertionError as e:
                print(f"    {e}", flush=True)  # the check below says what was heard
            x.run(["wmctrl", "-c", TITLE])
            code, _ = wait_exit(proc, HANG)
            check("closing the window ends it with exit code 0", code == 0, str(code))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    heard = from_first_sound(read_samples(capture))
    seconds = len(heard) / 2 / RATE
    reference = from_first_sound(openmpt_render(f"{cwd}/{MODULE_NAME}", seconds + 1, workdir))
    n = min(len(heard), len(reference))
    check(
        f"music heard ({LISTEN_SECONDS} s listened for)",
        seconds >= LISTEN_SECONDS and rms(heard[:n]) > 300,
        f"{seconds:.2f} s, rms {rms(heard[:n]):.0f}",
    )
    check(
        "the sound is the installed module (correlation with openmpt123's render >= 0.99)",
        n > 0 and correlation(heard[:n], reference[:n]) >= 0.99,
        f"correlation {correlation(heard[:n], reference[:n]):.6f} over {n / 2 / RATE:.2f} s",
    )


def check_tree(build_dir, version, icon_file):
    with tempfile.TemporaryDirectory() as workdir:
        stage = os.path.join(workdir, "stage")
        prefix = "/opt/tessarine"  # not the configured one: the entry must follow the install
        result = subprocess.run(
            ["cmake", "--install", build_dir, "--prefix", prefix],
            capture_output=True,
            text=True,
            env=dict(os.environ, DESTDIR=stage),
        )
        check("cmake --install into a staging directory", result.returncode == 0, result.stderr.strip())
        entry = check_files(stage, prefix, "plain", version, icon_file)
        if entry:
            run_from_entry(stage, prefix, entry, workdir)
    launch_from_menu(build_dir)


def launch_from_menu(build_dir):
    """Installed for real under a prefix whose path holds a space, the menu entry started by the launchers a
    desktop uses, from an environment whose PATH lacks the program's folder: each starts the installed program
    in the module's folder."""
    with tempfile.TemporaryDirectory() as workdir:
        prefix = os.path.join(workdir, "Tessarine demo")
        result = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], capture_output=True, text=True)
        check("cmake --install into a prefix with a space in its path", result.returncode == 0, result.stderr.strip())
        entry = f"{prefix}/share/applications/{APP_ID}.desktop"
        home = os.path.join(workdir, "home")
        os.mkdir(home)
        with X11Session() as x:
            env = dict(
                x.env,
                PATH="/usr/bin:/bin",
                HOME=home,
                XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_DATA_DIRS=f"{prefix}/share",
                XDG_CONFIG_HOME=os.path.join(home, "config"),
                SDL_AUDIODRIVER="dummy",
            )
            for launcher in (["gtk-launch", APP_ID], ["gio", "launch", entry], ["dex", entry]):
                # The program started inherits the launcher's output: a file, not a pipe to wait on.
                with tempfile.TemporaryFile("w+") as output:
                    proc = subprocess.run(launcher, env=env, stdout=output, stderr=output, timeout=60)
                    output.seek(0)
                    said = output.read().strip()[:200]
                try:
                    wid = x.wait_window(f"^{TITLE}$")
                except AssertionError:
                    wid = None
                pid = re.search(r"= (\d+)", x.run(["xprop", "-id", str(wid), "_NET_WM_PID"]).stdout) if wid else None
                started = (
                    (os.readlink(f"/proc/{pid.group(1)}/exe"), os.readlink(f"/proc/{pid.group(1)}/cwd"))
                    if pid
                    else None
                )
                check(
                    f"{launcher[0]} starts {prefix}/bin/tessarine in {prefix}/share/tessarine",
                    started == (f"{prefix}/bin/tessarine", f"{prefix}/share/tessarine"),
                    f"exit code {proc.returncode} {said}; started {started}",
                )
                if wid:
                    x.run(["wmctrl", "-c", TITLE])
                    eventually(lambda: not x.find_windows(f"^{TITLE}$"), HANG, "the window to close")


def lintian_findings(package):
    result = subprocess.run(
        ["lintian", "--pedantic", "--display-info", "--no-tag-display-limit", package], capture_output=True, text=True
    )
    tags = re.findall(r"^([EWIPX]): \S+: (\S+)", result.stdout, re.MULTILINE)
    print("    lintian: " + (result.stdout.strip().replace("\n", "\n    lintian: ") or "nothing to report"))
    return result.returncode, tags


def check_deb(package, version, icon_file):
    fields = {
        name: subprocess.run(["dpkg-deb", "--field", package, name], capture_output=True, text=True).stdout.strip()
        for name in ("Package", "Version", "Section", "Maintainer", "Depends")
    }
    check(
        "package tessarine, this version, in section games, with a maintainer",
        (fields["Package"], fields["Version"], fields["Section"]) == ("tessarine", version, "games")
        and re.fullmatch(r".+ <[^@\s]+@[^@\s]+>", fields["Maintainer"]),
        str(fields),
    )
    depends = fields["Depends"]
    check(
        "dependencies come from the binary's libraries",
        all(re.search(rf"\b{lib}\b", depends) for lib in ("libgtk-3-0", "libsdl2-2.0-0", "libopenmpt0", "libc6")),
        depends,
    )

    listing = subprocess.run(["dpkg-deb", "--contents", package], capture_output=True, text=True).stdout
    contents = {line.split()[-1][len("./usr/") :] for line in listing.splitlines() if not line.endswith("/")}
    wanted = expected_files("debian")
    check(
        "the contents list the binary, module, menu entry, icons, metainfo and manual page",
        contents == wanted,
        f"missing {sorted(wanted - contents)}, unexpected {sorted(contents - wanted)}",
    )

    code, tags = lintian_findings(package)
    errors = [tag for level, tag in tags if level == "E"]
    others = [f"{level}: {tag}" for level, tag in tags if level != "E"]
    check("lintian reports no error", code == 0 and not errors, " ".join(errors))
    check("lintian, pedantic and with information, says nothing else either", not others, " ".join(others))

    with tempfile.TemporaryDirectory() as workdir:
        root = os.path.join(workdir, "root")
        result = subprocess.run(["dpkg-deb", "-x", package, root], capture_output=True, text=True)
        check("dpkg-deb -x unpacks it", result.returncode == 0, result.stderr.strip())
        entry = check_files(root, "/usr", "debian", version, icon_file)
        program = f"{root}/usr/games/tessarine"
        hardening = subprocess.run(["hardening-check", "--nocfprotection", program], capture_output=True, text=True)
        print("    " + hardening.stdout.strip().replace("\n", "\n    "))
        check(
            "hardening-check passes (PIE, stack protector, fortify, full RELRO, immediate binding)",
            hardening.returncode == 0,
            hardening.stderr.strip(),
        )
        sections = subprocess.run(
            ["readelf", "--section-headers", "--wide", program], capture_output=True, text=True
        ).stdout
        check("the program has no .comment section", " .comment " not in sections)
        if entry:
            run_from_entry(root, "/usr", entry, workdir)


def main():
    mode, target, version, icon_file = sys.argv[1:5]
    require_tools(
        "Xvfb",
        "openbox",
        "xdotool",
        "xprop",
        "wmctrl",
        "openmpt123",
        "desktop-file-validate",
        "appstreamcli",
        "man",
        *(
            ["dpkg-deb", "lintian", "hardening-check", "readelf"]
            if mode == "deb"
            else ["cmake", "gtk-launch", "gio", "dex", "xprop"]
        ),
    )
    if mode == "tree":
        check_tree(os.path.abspath(target), version, icon_file)
    elif mode == "deb":
        check_deb(os.path.abspath(target), version, icon_file)
    else:
        raise SystemExit(f"unknown mode {mode}")
    return finish(f"packaging.{mode}")


if __name__ == "__main__":
    sys.exit(main())
