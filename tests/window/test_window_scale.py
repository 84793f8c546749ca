"""The window on a 2x screen: twice the pixels, the same layout in points.

Run as `test_window_scale.py --binary PATH` under the display scripts/test
provides. X11 reports the screen's scale through the Xft.dpi resource
(192 dpi is 2x), which GLFW reads when the window is made; the test sets it
for the duration of one run and restores what was there before. Needs xrdb
(x11-xserver-utils) besides the tools of test_window_shell.py. Exits 77, the
skip status, without them.
"""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402


def xrdb(*arguments, text=None):
    return subprocess.run(["xrdb", *arguments], input=text, capture_output=True, text=True, timeout=10,
                          check=True).stdout


def heading_height(image):
    """Height in pixels of the first line of ink over the panel (the heading)."""
    start = None
    for y in range(image.height):
        inked = any(p != tw.PANEL_FILL for p in image.row(y)[4:-4])
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            return y - start
    raise AssertionError("no heading found")


def run_once(name, size):
    """Starts the program, waits for its settled first frames, returns (geometry, hints, picture)."""
    with tw.Program(size=size) as program:
        if program.wait_for_panel() is None:
            raise AssertionError("the panel fill never appeared")
        time.sleep(0.5)
        window = str(program.window)
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10,
                              check=True).stdout
        hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True,
                               timeout=10, check=True).stdout
        geometry = (int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1)))
        return geometry, hints, program.shot(name)


class DoubleScaleTest(unittest.TestCase):
    def test_2x_screen_doubles_the_client_area_and_the_text(self):
        _, _, image_1x = run_once("window-scale-1x", (620, 360))

        saved = xrdb("-query")
        xrdb("-merge", text="Xft.dpi: 192\n")
        try:
            geometry, hints, image_2x = run_once("window-scale-2x", (1240, 720))
        finally:
            if saved.strip():
                xrdb("-load", text=saved)
            else:
                xrdb("-remove")

        self.assertEqual(geometry, (1240, 720))
        self.assertIn("minimum size: 1240 by 720", hints)
        self.assertIn("maximum size: 1240 by 720", hints)
        self.assertEqual(image_2x.pixel(0, 0), tw.PANEL_FILL)
        # Fonts are baked for the scale, not stretched: the heading is twice as tall.
        one, two = heading_height(image_1x), heading_height(image_2x)
        # (Hinting at each size moves the ink by a pixel or two; a stretched
        # or unscaled font would be far off.)
        self.assertTrue(1.7 <= two / one <= 2.3, f"heading {one} px at 1x, {two} px at 2x")


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("xprop", "xwininfo", "xrdb")))
