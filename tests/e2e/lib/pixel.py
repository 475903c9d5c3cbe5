#!/usr/bin/env python3
"""Watches one pixel of an X window until a condition holds.

    pixel.py WINDOW X Y TIMEOUT CONDITION

reads the pixel at (X, Y) of the window (id as xdotool prints it) about every 20 ms
from one connection, and stops when CONDITION, a Python expression over r, g and b
(0 to 255), is true: exit 0 and prints "r g b seconds", the time it took. After
TIMEOUT seconds it exits 1 and prints the last colour seen. Reading one pixel costs
the server far less than a screenshot of the window."""

import ctypes
import ctypes.util
import sys
import time

window, x, y = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3])
timeout, condition = float(sys.argv[4]), compile(sys.argv[5], "condition", "eval")

xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XGetPixel.restype = ctypes.c_ulong
xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
xlib.XDestroyImage.argtypes = [ctypes.c_void_p]

# A window that goes away mid-read must not end the watcher: X errors are ignored.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, event: 0)
xlib.XSetErrorHandler(ignore_errors)

display = xlib.XOpenDisplay(None)
if not display:
    print("cannot open the display")
    sys.exit(1)

ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2
start = time.monotonic()
last = None
while True:
    image = xlib.XGetImage(display, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if image:
        value = xlib.XGetPixel(image, 0, 0)
        xlib.XDestroyImage(image)
        last = ((value >> 16) & 255, (value >> 8) & 255, value & 255)
        r, g, b = last
        if eval(condition):
            print("%d %d %d %.2f" % (r, g, b, time.monotonic() - start))
            sys.exit(0)
    if time.monotonic() - start > timeout:
        print("last colour %s after %.1f s" % (" ".join(map(str, last)) if last else "none", timeout))
        sys.exit(1)
    time.sleep(0.02)
