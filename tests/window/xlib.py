"""The little of Xlib that the window tests and measurements need, through ctypes.

Without a window manager nobody turns a close request into WM_DELETE_WINDOW
(`xdotool windowclose` destroys the window instead), so the tests send the
ClientMessage themselves, exactly as a window manager would. Reading a
window's pixels directly lets a test or a measurement notice the first painted
frame, and take a screenshot, without starting a screenshot program per poll.
"""

import ctypes
import ctypes.util
import sys

_CLIENT_MESSAGE = 33
_NO_EVENT_MASK = 0
_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFFFFFFFFFF
_XA_CARDINAL = 6
_LSB_FIRST = 0
_IS_VIEWABLE = 2


class _ClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", _ClientMessageData),
    ]


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the colour masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XEvent(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def _load():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XGetImage.restype = ctypes.c_void_p
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.XGetPixel.restype = ctypes.c_ulong
    lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    lib.XDestroyImage.argtypes = [ctypes.c_void_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
    lib.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
        ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong))]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
    # A window that vanished mid-poll must not end the measuring process.
    handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda _d, _e: 0)
    lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    lib.XSetErrorHandler(ctypes.cast(handler, ctypes.c_void_p))
    return lib, handler


class Display:
    """One connection to the X server `name`, by default the one DISPLAY names."""

    def __init__(self, name=None):
        self._lib, self._error_handler = _load()
        self._dpy = self._lib.XOpenDisplay(name.encode() if name else None)
        if not self._dpy:
            raise RuntimeError("cannot open the X display")

    def close(self):
        if self._dpy:
            self._lib.XCloseDisplay(self._dpy)
            self._dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send_wm_delete(self, window):
        """Asks `window` to close the way a window manager's close button does."""
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.send_event = 1
        event.xclient.display = self._dpy
        event.xclient.window = window
        event.xclient.message_type = self._lib.XInternAtom(self._dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data.l[0] = self._lib.XInternAtom(self._dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data.l[1] = 0  # CurrentTime
        self._lib.XSendEvent(self._dpy, window, 0, _NO_EVENT_MASK, ctypes.byref(event))
        self._lib.XFlush(self._dpy)

    def pixel(self, window, x, y):
        """The (r, g, b) of one pixel of `window` on a 24-bit TrueColor screen, or None."""
        image = self._lib.XGetImage(self._dpy, window, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            self._lib.XSync(self._dpy, 0)
            return None
        value = self._lib.XGetPixel(image, 0, 0)
        self._lib.XDestroyImage(image)
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)

    def rgb(self, window, x, y, width, height):
        """A rectangle of `window` as packed 8-bit RGB bytes, row after row, or
        None when it cannot be read (the window is unmapped or gone)."""
        image = self._lib.XGetImage(self._dpy, window, x, y, width, height, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            self._lib.XSync(self._dpy, 0)
            return None
        try:
            contents = ctypes.cast(image, ctypes.POINTER(_XImage)).contents
            layout = (contents.bits_per_pixel, contents.red_mask, contents.green_mask, contents.blue_mask)
            if layout != (32, 0xFF0000, 0xFF00, 0xFF) or contents.byte_order != _LSB_FIRST:
                raise RuntimeError(f"unsupported screen format {layout}, byte order {contents.byte_order}")
            stride = contents.bytes_per_line
            data = ctypes.string_at(contents.data, stride * height)
        finally:
            self._lib.XDestroyImage(image)
        # Each pixel is the bytes B, G, R, unused.
        if stride != width * 4:
            data = b"".join(data[row * stride:row * stride + width * 4] for row in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        return bytes(rgb)

    def viewable(self, window):
        """Whether `window` exists and is mapped, with its parents."""
        attributes = _XWindowAttributes()
        if not self._lib.XGetWindowAttributes(self._dpy, window, ctypes.byref(attributes)):
            self._lib.XSync(self._dpy, 0)
            return False
        return attributes.map_state == _IS_VIEWABLE

    def windows_of_process(self, pid):
        """Top-level windows whose _NET_WM_PID is `pid` (GLFW sets it)."""
        lib = self._lib
        root = lib.XDefaultRootWindow(self._dpy)
        pid_atom = lib.XInternAtom(self._dpy, b"_NET_WM_PID", 0)
        root_return = ctypes.c_ulong()
        parent_return = ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not lib.XQueryTree(self._dpy, root, ctypes.byref(root_return), ctypes.byref(parent_return),
                              ctypes.byref(children), ctypes.byref(count)):
            return []
        found = []
        try:
            for i in range(count.value):
                window = children[i]
                actual_type = ctypes.c_ulong()
                actual_format = ctypes.c_int()
                items = ctypes.c_ulong()
                after = ctypes.c_ulong()
                data = ctypes.POINTER(ctypes.c_ulong)()
                status = lib.XGetWindowProperty(self._dpy, window, pid_atom, 0, 1, 0, _XA_CARDINAL,
                                                ctypes.byref(actual_type), ctypes.byref(actual_format),
                                                ctypes.byref(items), ctypes.byref(after), ctypes.byref(data))
                if status == 0 and data:
                    if items.value == 1 and actual_format.value == 32 and data[0] == pid:
                        found.append(window)
                    lib.XFree(data)
        finally:
            if children:
                lib.XFree(children)
        return found


def main(argv):
    """Command line for shell scripts: `xlib.py close WINDOW_ID`."""
    if len(argv) != 3 or argv[1] != "close":
        print("usage: xlib.py close WINDOW_ID", file=sys.stderr)
        return 2
    with Display() as display:
        display.send_wm_delete(int(argv[2], 0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
