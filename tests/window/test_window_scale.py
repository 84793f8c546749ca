"""The window on a 2x screen: twice the pixels, the same layout in points.

Run as `test_window_scale.py --binary PATH` under the display scripts/test
provides. X11 reports the screen's scale through the Xft.dpi resource
(192 dpi is 2x), which GLFW reads when the window is made; the test sets it
for the duration of one run and restores what was there before. Needs xrdb
(x11-xserver-utils) besides the tools of test_window_shell.py. Exits 77, the
skip status, without a display.
"""

import argparse
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_window_shell as shell  # noqa: E402


def xrdb(*arguments, text=None):
    return subprocess.run(["xrdb", *arguments], input=text, capture_output=True, text=True, timeout=10,
                          check=True).stdout


def screenshot(window, name):
    artifacts = os.environ.get("TESSAVO_ARTIFACTS", os.getcwd())
    os.makedirs(artifacts, exist_ok=True)
    shot = os.path.join(artifacts, name + ".png")
    subprocess.run(["import", "-window", str(window), shot], timeout=30, check=True)
    ppm = subprocess.run(["convert", shot, "ppm:-"], capture_output=True, timeout=30, check=True).stdout
    return shell.read_ppm(ppm)


def heading_height(rows, width):
    """Height in pixels of the first line of ink over the panel (the heading)."""
    start = None
    for y, row in enumerate(rows):
        inked = any(p != shell.PANEL_FILL for p in row[4:width - 4])
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            return y - start
    raise AssertionError("no heading found")


def run_once(name):
    """Starts the program, waits for its settled first frames, returns (geometry, hints, picture)."""
    process, window = shell.start_program()
    try:
        if not shell.wait_for_panel(window):
            raise AssertionError("the panel fill never appeared")
        time.sleep(0.5)
        info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=10,
                              check=True).stdout
        hints = subprocess.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"], capture_output=True, text=True,
                               timeout=10, check=True).stdout
        size = (int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1)))
        return size, hints, screenshot(window, name)
    finally:
        shell.stop_program(process)


class DoubleScaleTest(unittest.TestCase):
    def test_2x_screen_doubles_the_client_area_and_the_text(self):
        _, _, (width_1x, _, rows_1x) = run_once("window-scale-1x")

        saved = xrdb("-query")
        xrdb("-merge", text="Xft.dpi: 192\n")
        try:
            size, hints, (width_2x, height_2x, rows_2x) = run_once("window-scale-2x")
        finally:
            if saved.strip():
                xrdb("-load", text=saved)
            else:
                xrdb("-remove")

        self.assertEqual(size, (1240, 720))
        self.assertIn("minimum size: 1240 by 720", hints)
        self.assertIn("maximum size: 1240 by 720", hints)
        self.assertEqual((width_2x, height_2x), (1240, 720))
        self.assertEqual(rows_2x[0][0], shell.PANEL_FILL)
        # Fonts are baked for the scale, not stretched: the heading is twice as tall.
        one, two = heading_height(rows_1x, width_1x), heading_height(rows_2x, width_2x)
        # (Hinting at each size moves the ink by a pixel or two; a stretched
        # or unscaled font would be far off.)
        self.assertTrue(1.7 <= two / one <= 2.3, f"heading {one} px at 1x, {two} px at 2x")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    options, rest = parser.parse_known_args()
    shell.BINARY = os.path.abspath(options.binary)
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is unset: skipping the real-window tests")
        return 77
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
