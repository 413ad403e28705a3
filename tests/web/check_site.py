#!/usr/bin/python3
"""The built web folder: every file the page needs is there and not empty (what
index.html loads, the program's and the sound library's files, each .wasm's .gz
copy, the module), and
the figures of what a visitor downloads: each program file's size plain, gzip -9
and brotli (as a compressing server sends it), the whole page's first visit, and
how many SIMD instructions the compiler put in each .wasm (it may use them, with
-msimd128; this shows how much it did).

Usage: check_site.py SITE
Ends with "web folder: N passed, N failed (S s)"; exits 1 on any failure."""

import gzip
import os
import re
import subprocess
import sys

from testkit import check, finish
from testkit.facts import MODULE_NAME

PROGRAM = ["tessarine.js", "tessarine.wasm", "tessarine-worklet.js", "tessarine-worklet.wasm"]
SIMD = re.compile(r"v128|i8x16|i16x8|i32x4|f32x4|f64x2")


def sizes(path):
    """(plain, gzip -9, brotli) bytes of a file."""
    data = open(path, "rb").read()
    brotli = subprocess.run(["brotli", "-c", path], capture_output=True, check=True).stdout
    return len(data), len(gzip.compress(data, 9, mtime=0)), len(brotli)


def simd_instructions(path):
    listing = subprocess.run(["wasm-objdump", "-d", path], capture_output=True, text=True, check=True).stdout
    return sum(1 for line in listing.splitlines() if SIMD.search(line))


def needed(site):
    """Every file the page loads: index.html and what it names (scripts, style sheet,
    icon, preloads), the program's and the sound library's files with the .gz copy
    of each .wasm, which the page fetches instead, and the module."""
    html = open(os.path.join(site, "index.html")).read() if os.path.isfile(os.path.join(site, "index.html")) else ""
    named = re.findall(r'(?:src|href)="([^":?#]+)"', html)
    gz = [f"{name}.gz" for name in PROGRAM if name.endswith(".wasm")]
    return list(dict.fromkeys(["index.html", *named, *PROGRAM, *gz, MODULE_NAME]))


def main():
    site = sys.argv[1]
    present = [
        name
        for name in needed(site)
        if check(
            f"{name} is in the web folder",
            os.path.isfile(os.path.join(site, name)) and os.path.getsize(os.path.join(site, name)) > 0,
        )
    ]
    row = "   {:<24} {:>8} bytes, {:>8} gzip -9, {:>8} brotli"
    for name in PROGRAM:
        if name in present:
            print(row.format(name, *sizes(os.path.join(site, name))))
    # A first visit's transfer: every file of the folder, as a compressing server sends
    # it; where the page fetches a file's .gz instead (and inflates it itself), the
    # .gz as it is, which no server compresses again.
    files = sorted(name for name in os.listdir(site) if os.path.isfile(os.path.join(site, name)))
    every = [
        (os.path.getsize(os.path.join(site, name)),) * 3 if name.endswith(".gz") else sizes(os.path.join(site, name))
        for name in files
        if name + ".gz" not in files
    ]
    print(row.format("the whole page", *(sum(column) for column in zip(*every))))
    for name in PROGRAM:
        if name.endswith(".wasm") and name in present:
            print(f"   SIMD instructions in {name}: {simd_instructions(os.path.join(site, name))}")
    return finish("web folder")


if __name__ == "__main__":
    sys.exit(main())
