"""What the program shows and does, as the tests check it: one place for each.
What the program says of itself is read from where it says it (its window's unit,
its sound library's header, the build's top file), never written here again.

Run as a program, it prints one fact: facts.py NAME (a shell script's way to it)."""

import ast
import os
import re
import sys

_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, os.pardir)


def _from_artwork(name):
    """A constant of the script that draws the pictures, read without running it."""
    script = os.path.join(_ROOT, "assets", "draw_assets.py")
    for node in ast.parse(open(script).read()).body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets if isinstance(t, ast.Name)] == [name]:
            return ast.literal_eval(node.value)
    raise LookupError(f"{name} is not in {script}")


def _from_source(path, pattern):
    """The first group of pattern where it first matches in the project's file path."""
    source = os.path.join(_ROOT, path)
    found = re.search(pattern, open(source).read())
    if not found:
        raise LookupError(f"{pattern} is not in {source}")
    return found.group(1)


def _from_definition(name):
    """A text property of the program's window, read from its definition."""
    return _from_source("app/Unit1.cpp", rf'\.{name} = "([^"]*)"')


# The application title and window caption.
TITLE = _from_source("app/Unit1.cpp", r'kTitle\[\] = "([^"]*)"')
# The client area, in pixels: the width FormCreate sets, the logo's height.
CLIENT = (int(_from_source("app/Unit1.cpp", r"SetClientWidth\((\d+)\)")), _from_artwork("LOGO_SIZE")[1])
FRAME_AT = (197, 110)  # top-left corner of the outer frame on the screen
LOGO_GREY = (207, 207, 207)  # the logo's flat field
FLAKE_COLOUR = _from_artwork("FLAKE_COLOUR")  # as the flake picture is drawn
BOX_TEXT = "This do not do anything"  # the click's message box, worded as the original
BOX_CAPTION = "Error"
# The module the program plays, by name, from the directory it starts in.
MODULE_NAME = _from_source("app/Unit1.cpp", r'BASS_MusicLoad\(false, "([^"]*)"')
# The largest module the program reads.
MODULE_CAP = int(_from_source("music/ModuleBytes.h", r"kMaxModuleBytes = std::uint64_t\{(\d+)\}")) << int(
    _from_source("music/ModuleBytes.h", r"kMaxModuleBytes = std::uint64_t\{\d+\} << (\d+);")
)
RATE = 44100  # the output rate the sound library is opened with
# What screen readers are told the window's picture shows, on the page and on the desktop.
PICTURE_LABEL = _from_definition("ClientLabel")
# The one id of its menu entry, icon, software-centre data, window and sound stream.
APP_ID = _from_source("CMakeLists.txt", r"set\(TESSARINE_APP_ID (\S+)\)")

if __name__ == "__main__":
    if len(sys.argv) != 2 or not sys.argv[1].isupper() or sys.argv[1] not in globals():
        sys.exit("usage: facts.py NAME (a fact in capitals, such as MODULE_NAME)")
    print(globals()[sys.argv[1]])
