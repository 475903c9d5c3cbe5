#!/usr/bin/env python3
"""Watches one pixel of an X window until a condition holds.

    pixel.py WINDOW X Y TIMEOUT CONDITION [SINCE_FILE READY_FILE]

reads the pixel at (X, Y) of the window (id as xdotool prints it) about every 20 ms
from one connection, and stops when CONDITION, a Python expression over r, g and b
(0 to 255), is true: exit 0 and prints "r g b seconds", the seconds since the watch
began or, given SINCE_FILE, since that file was last modified. After TIMEOUT seconds
it exits 1 and prints the last colour seen. READY_FILE is created after the first
read, so that a caller can start the watch before the change it waits for. Reading
one pixel costs the server far less than a screenshot of the window."""

import ctypes
import ctypes.util
import os
import sys
import time

window, x, y = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3])
timeout, condition = float(sys.argv[4]), compile(sys.argv[5], "condition", "eval")
since_file = sys.argv[6] if len(sys.argv) > 6 else None
ready_file = sys.argv[7] if len(sys.argv) > 7 else None

try:
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
except OSError:
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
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
began = time.time()
last = None
while True:
    image = xlib.XGetImage(display, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if image:
        value = xlib.XGetPixel(image, 0, 0)
        xlib.XDestroyImage(image)
        last = ((value >> 16) & 255, (value >> 8) & 255, value & 255)
        r, g, b = last
        if eval(condition):
            since = os.stat(since_file).st_mtime if since_file else began
            print("%d %d %d %.2f" % (r, g, b, time.time() - since))
            sys.exit(0)
    if ready_file and not os.path.exists(ready_file):
        open(ready_file, "w").close()
    if time.monotonic() - start > timeout:
        print("last colour %s after %.1f s" % (" ".join(map(str, last)) if last else "none", timeout))
        sys.exit(1)
    time.sleep(0.02)
