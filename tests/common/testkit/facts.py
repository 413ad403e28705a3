"""What the program shows and does, as the tests check it: one place for each."""

import ast
import os
import re


def _from_artwork(name):
    """A constant of the script that draws the pictures, read without running it."""
    script = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, os.pardir, "assets", "draw_assets.py")
    for node in ast.parse(open(script).read()).body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets if isinstance(t, ast.Name)] == [name]:
            return ast.literal_eval(node.value)
    raise LookupError(f"{name} is not in {script}")


def _from_definition(name):
    """A text property of the program's window, read from its definition."""
    unit = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, os.pardir, "app", "Unit1.cpp")
    found = re.search(rf'\.{name} = "([^"]*)"', open(unit).read())
    if not found:
        raise LookupError(f"{name} is not in {unit}")
    return found.group(1)


TITLE = "Tessarine - Vornly"  # application title and window caption
CLIENT = (650, 191)  # client area, in pixels
FRAME_AT = (197, 110)  # top-left corner of the outer frame on the screen
LOGO_GREY = (207, 207, 207)  # the logo's flat field
FLAKE_COLOUR = _from_artwork("FLAKE_COLOUR")  # as the flake picture is drawn
BOX_TEXT = "This do not do anything"  # the click's message box, worded as the original
BOX_CAPTION = "Error"
MODULE_NAME = "hahaha.xm"
MODULE_CAP = 64 << 20  # the largest module the program reads
RATE = 44100  # the output rate the sound library is opened with
# What screen readers are told the window's picture shows, on the page and on the desktop.
PICTURE_LABEL = _from_definition("ClientLabel")
