"""The few Xlib calls the tests make themselves, through ctypes: a connection to
an X server, a window of our own to learn when a window manager manages windows,
and the screen's pixels in a few milliseconds (ImageMagick's import takes most
of a second for a large screen, too long to time what happens on it)."""

import ctypes

from PIL import Image

_ZPIXMAP = 2
_ANY_PROPERTY_TYPE = 0


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels need.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


_IS_VIEWABLE = 2
# Xlib's default error handler ends the process; a window that another client has
# destroyed is an answer here, not an error.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)


def _library():
    x = ctypes.CDLL("libX11.so.6")
    pointer, window, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
    x.XOpenDisplay.restype = pointer
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = window
    x.XDefaultRootWindow.argtypes = [pointer]
    x.XCreateSimpleWindow.restype = window
    x.XCreateSimpleWindow.argtypes = [
        pointer,
        window,
        ctypes.c_int,
        ctypes.c_int,
        ctypes.c_uint,
        ctypes.c_uint,
        ctypes.c_uint,
        ctypes.c_ulong,
        ctypes.c_ulong,
    ]
    x.XInternAtom.restype = atom
    x.XInternAtom.argtypes = [pointer, ctypes.c_char_p, ctypes.c_int]
    x.XGetWindowProperty.argtypes = [
        pointer,
        window,
        atom,
        ctypes.c_long,
        ctypes.c_long,
        ctypes.c_int,
        atom,
        ctypes.POINTER(atom),
        ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_void_p),
    ]
    x.XGetImage.restype = ctypes.POINTER(_XImage)
    x.XGetImage.argtypes = [
        pointer,
        window,
        ctypes.c_int,
        ctypes.c_int,
        ctypes.c_uint,
        ctypes.c_uint,
        ctypes.c_ulong,
        ctypes.c_int,
    ]
    x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    x.XGetWindowAttributes.argtypes = [pointer, window, ctypes.POINTER(_XWindowAttributes)]
    x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    x.XSync.argtypes = [pointer, ctypes.c_int]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x, name).argtypes = [pointer, window]
    for name in ("XFlush", "XCloseDisplay", "XFree"):
        getattr(x, name).argtypes = [pointer]
    return x


class Display:
    """One connection to the X server named, closed with `with` or close()."""

    def __init__(self, name):
        self._x = _library()
        self._display = self._x.XOpenDisplay(name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {name}")
        self._root = self._x.XDefaultRootWindow(self._display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None

    def map_window(self):
        """A 1 x 1 window of this connection's, mapped; it goes with the connection."""
        window = self._x.XCreateSimpleWindow(self._display, self._root, 0, 0, 1, 1, 0, 0, 0)
        self._x.XMapWindow(self._display, window)
        self._x.XFlush(self._display)
        return window

    def has_property(self, window, name):
        kind, size, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        atom = self._x.XInternAtom(self._display, name.encode(), False)
        self._x.XGetWindowProperty(
            self._display,
            window,
            atom,
            0,
            1,
            False,
            _ANY_PROPERTY_TYPE,
            ctypes.byref(kind),
            ctypes.byref(size),
            ctypes.byref(count),
            ctypes.byref(after),
            ctypes.byref(data),
        )
        if data:
            self._x.XFree(data)
        return count.value > 0

    def viewable(self, window):
        """Whether the window is on the screen: False once it is unmapped or destroyed.
        One round trip, no process started: fast enough to see a window go within
        a few milliseconds on a busy machine."""
        before = self._x.XSetErrorHandler(ctypes.cast(_ignore_errors, ctypes.c_void_p))
        try:
            attributes = _XWindowAttributes()
            found = self._x.XGetWindowAttributes(self._display, window, ctypes.byref(attributes))
            self._x.XSync(self._display, False)
        finally:
            self._x.XSetErrorHandler(before)
        return bool(found) and attributes.map_state == _IS_VIEWABLE

    def grab(self, width, height):
        """The screen's top-left width x height pixels, as an RGB image (a 24-bit screen)."""
        image = self._x.XGetImage(self._display, self._root, 0, 0, width, height, ~0 & 0xFFFFFFFF, _ZPIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            fields = image.contents
            if fields.bits_per_pixel != 32:
                raise RuntimeError(f"a screen of {fields.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(fields.data, fields.bytes_per_line * fields.height)
            return Image.frombuffer(
                "RGB", (fields.width, fields.height), raw, "raw", "BGRX", fields.bytes_per_line, 1
            ).copy()
        finally:
            self._x.XDestroyImage(image)
