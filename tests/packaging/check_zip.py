"""The Windows zip as a Windows user meets it: one folder holding the program,
our module beside it, a read-me and the licence; the program a stripped GUI
program whose properties name the product and its version; and, unzipped into
a temporary folder, the program started from there under Wine plays the module.

Usage: check_zip.py ZIP VERSION ARCH [--wine-e2e ARG...]
ARCH is i686 or x86_64. With --wine-e2e, the remaining arguments go to the
Wine end-to-end test (tests/win32/e2e.py) for its music check, with the
unzipped program and folder in place of the build tree's.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

from testkit import check, finish, records, require_tools
from testkit.facts import MODULE_NAME, TITLE

WINE_E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "win32", "e2e.py")
FILES = {"tessarine.exe", MODULE_NAME, "README.txt", "LICENSE"}
# What `file` says of a GUI program for each target.
PE_KIND = {"i686": "PE32 executable (GUI) Intel 80386", "x86_64": "PE32+ executable (GUI) x86-64"}


def check_archive(archive, version, arch):
    """The zip's folder, or None when there is none to go on with."""
    names = [n for n in archive.namelist() if not n.endswith("/")]
    folders = {n.split("/", 1)[0] for n in names}
    folder = f"tessarine-{version}-{'win32' if arch == 'i686' else 'win64'}"
    check(
        "the zip holds one folder named for the program, version and Windows", folders == {folder}, str(sorted(folders))
    )
    inside = {n.split("/", 1)[1] for n in names if "/" in n}
    check(
        "the folder holds the program, the module beside it, README.txt and LICENSE",
        inside == FILES,
        str(sorted(inside)),
    )
    return folder if folders == {folder} and "tessarine.exe" in inside else None


def check_program(exe, version, arch):
    kind = subprocess.run(["file", "--brief", exe], capture_output=True, text=True).stdout.strip()
    check(f"file says {PE_KIND[arch]}", kind.startswith(PE_KIND[arch]), kind)
    objdump = f"{arch}-w64-mingw32-objdump"
    sections = subprocess.run([objdump, "--section-headers", exe], capture_output=True, text=True).stdout
    symbols = subprocess.run([objdump, "--syms", exe], capture_output=True, text=True).stdout
    debug = re.findall(r"\s(\.debug_\w+)\s", sections)
    check(
        "the program is stripped (no symbols, no debug sections)",
        not debug and not re.search(r"^\[\s*\d+\]", symbols, re.MULTILINE),
        " ".join(debug),
    )

    # The manifest travels as plain text in the resources.
    image = open(exe, "rb").read()
    manifest = re.search(rb"<assembly .*?</assembly>", image, re.DOTALL)
    text = manifest.group(0).decode("utf-8", "replace") if manifest else ""
    wanted_os = {
        "e2011457-1546-43c5-a5fe-008deee3d3f0",
        "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
        "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
        "1f676c76-80e1-4239-95bb-83d0f6d0da78",
        "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
    }  # Vista, 7, 8, 8.1, 10 and 11
    check(
        "its manifest asks for common controls 6 and DPI awareness, and names Windows Vista to 11",
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' in re.sub(r"\s+", " ", text)
        and re.search(r"<dpiAware[^>]*>true(/pm)?</dpiAware>", text)
        and set(re.findall(r'supportedOS Id="\{([0-9a-f-]+)\}"', text)) == wanted_os,
        text[:200] or "no manifest",
    )
    # Per monitor: Windows 10 reads dpiAwareness, in its 2016 namespace, and takes the first
    # value it knows; Windows 8.1 reads "true/pm", older Windows the "true" before the slash.
    awareness = re.search(
        r'<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">' r"([^<]*)</dpiAwareness>", text
    )
    check(
        "its manifest declares per-monitor DPI awareness: PerMonitorV2, then PerMonitor, then true/pm",
        awareness is not None
        and [v.strip() for v in awareness.group(1).split(",")] == ["PerMonitorV2", "PerMonitor"]
        and re.search(r"<dpiAware[^>]*>true/pm</dpiAware>", text),
        awareness.group(0) if awareness else "no dpiAwareness",
    )

    tags = json.loads(subprocess.run(["exiftool", "-json", exe], capture_output=True, text=True).stdout or "[{}]")[0]
    numeric = ".".join(version.split(".") + ["0"])
    wanted = {
        "ProductName": TITLE,
        "FileDescription": TITLE,
        "ProductVersion": version,
        "FileVersion": version,
        "ProductVersionNumber": numeric,
        "FileVersionNumber": numeric,
        "OriginalFileName": "tessarine.exe",
        "FileOS": "Windows NT 32-bit",
    }
    found = {key: str(tags.get(key)) for key in wanted}
    check(
        "its version resource names the product, this version and a description",
        found == wanted,
        ", ".join(f"{k}={v!r}" for k, v in found.items() if v != wanted[k]),
    )


def check_documents(folder, version):
    readme = open(os.path.join(folder, "README.txt"), "rb").read()
    check(
        "README.txt has Windows line ends and names the version",
        b"\r\n" in readme and not re.search(rb"[^\r]\n", readme) and version.encode() in readme,
    )
    licence = open(os.path.join(folder, "LICENSE"), "rb").read()
    check(
        "LICENSE is the MIT licence of the Tessarine developers, with Windows' line ends",
        licence.startswith(b"MIT License\r\n")
        and b"The Tessarine developers" in licence
        and not re.search(rb"[^\r]\n", licence),
    )


def play_under_wine(folder, e2e_args):
    """The Wine end-to-end test's music check, run on the unzipped program from its own folder."""
    args = [
        sys.executable,
        WINE_E2E,
        "--exe",
        os.path.join(folder, "tessarine.exe"),
        "--module-dir",
        folder,
        "--only",
        "music:",
        *e2e_args,
    ]
    # Its record goes to a folder of its own: here it is one check, read from that record.
    with tempfile.TemporaryDirectory() as own_records:
        result = subprocess.run(
            args, capture_output=True, text=True, timeout=300, env={**os.environ, records.FOLDER: own_records}
        )
        counts = records.counts([own_records])
    print("    " + result.stdout.strip().replace("\n", "\n    "))
    check(
        "unzipped, the program runs under Wine from its folder and plays the module",
        result.returncode == 0 and counts["passed"] > 0 and counts["failed"] == 0,
        "; ".join(
            filter(
                None,
                [
                    f"{counts['passed']} passed, {counts['failed']} failed, exit status " f"{result.returncode}",
                    result.stderr.strip()[-500:],
                ],
            )
        ),
    )


def main():
    path, version, arch = sys.argv[1:4]
    e2e_args = sys.argv[5:] if sys.argv[4:5] == ["--wine-e2e"] else None
    require_tools("file", "exiftool", f"{arch}-w64-mingw32-objdump")
    with zipfile.ZipFile(path) as archive, tempfile.TemporaryDirectory() as workdir:
        name = check_archive(archive, version, arch)
        if name:
            archive.extractall(workdir)
            folder = os.path.join(workdir, name)
            check_program(os.path.join(folder, "tessarine.exe"), version, arch)
            check_documents(folder, version)
            if e2e_args is not None:
                play_under_wine(folder, e2e_args)
    return finish(f"packaging.zip-{arch}")


if __name__ == "__main__":
    sys.exit(main())
