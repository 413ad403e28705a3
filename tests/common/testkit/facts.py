"""What the program shows and does, as the tests check it: one place for each."""

TITLE = "Tessarine - Vornly"  # application title and window caption
CLIENT = (650, 191)  # client area, in pixels
FRAME_AT = (197, 110)  # top-left corner of the outer frame on the screen
LOGO_GREY = (207, 207, 207)  # the logo's flat field
FLAKE_COLOUR = (255, 255, 255)
BOX_TEXT = "This do not do anything"  # the click's message box, worded as the original
BOX_CAPTION = "Error"
MODULE_NAME = "hahaha.xm"
MODULE_CAP = 64 << 20  # the largest module the program reads
RATE = 44100  # the output rate the sound library is opened with
