"""The real window under X: its identity, fixed size, first paint and close.

Run as `test_window_shell.py --binary PATH`. Needs an X server in DISPLAY
(scripts/test starts Xvfb) and xdotool, xprop and xwininfo (x11-utils) and
import/convert (imagemagick). Exits 77, the skip status, without a display.
The program's fetch goes to a loopback port where nothing listens; it fails
fast and only changes the status line.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlib  # noqa: E402

BINARY = None
PANEL_FILL = (245, 246, 250)
WIDTH, HEIGHT = 620, 360


def start_program(environment=None):
    """Starts the program and returns (process, window id)."""
    process = subprocess.Popen([BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--all", "--onlyvisible", "--pid", str(process.pid),
                                "--name", "^Tessavo$"],
                               capture_output=True, text=True, timeout=30, check=True)
    except (subprocess.SubprocessError, OSError):
        stop_program(process)
        raise
    return process, int(found.stdout.split()[0])


def stop_program(process):
    if process.poll() is None:
        process.kill()
    process.communicate(timeout=10)


def wait_for_panel(window, timeout=10.0):
    """Waits until the first frame has painted the panel's fill."""
    deadline = time.monotonic() + timeout
    with xlib.Display() as display:
        while time.monotonic() < deadline:
            if display.pixel(window, 3, 3) == PANEL_FILL:
                return True
            time.sleep(0.02)
    return False


def read_ppm(data):
    """(width, height, rows of (r, g, b)) from binary PPM bytes."""
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position:position + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def screenshot(window, name, size=(WIDTH, HEIGHT)):
    """Saves the window as $TESSAVO_ARTIFACTS/name.png and returns its rows of pixels."""
    artifacts = os.environ.get("TESSAVO_ARTIFACTS", os.getcwd())
    os.makedirs(artifacts, exist_ok=True)
    shot = os.path.join(artifacts, name + ".png")
    subprocess.run(["import", "-window", str(window), shot], timeout=30, check=True)
    ppm = subprocess.run(["convert", shot, "ppm:-"], capture_output=True, timeout=30, check=True).stdout
    width, height, rows = read_ppm(ppm)
    if (width, height) != size:
        raise AssertionError(f"{name}: the screenshot is {width} x {height}")
    return rows


def without_chinese_fonts():
    """An environment in which fontconfig knows no fonts at all.

    The fixed font paths the program tries first are Windows and macOS
    paths, so on Linux the program then has no Chinese font.
    """
    config_dir = tempfile.mkdtemp(prefix="tessavo-nofonts-")
    config = os.path.join(config_dir, "fonts.conf")
    with open(config, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig><cachedir>' + config_dir + '/cache</cachedir></fontconfig>\n')
    return dict(os.environ, FONTCONFIG_FILE=config), config_dir


def text_lines_above_card(rows):
    """Row ranges holding ink over the panel fill, above the rows card.

    The card starts at the first row that is mostly not panel fill (its top
    border); the lines above it are the heading and the subtitle.
    """
    card_top = next(y for y, row in enumerate(rows) if sum(1 for p in row if p != PANEL_FILL) > WIDTH // 2)
    lines = []
    current = None
    for y in range(card_top):
        inked = any(p != PANEL_FILL for p in rows[y][4:-4])
        if inked and current is None:
            current = [y, y]
        elif inked:
            current[1] = y
        elif current is not None:
            lines.append(tuple(current))
            current = None
    if current is not None:
        lines.append(tuple(current))
    return lines


class WindowShellTest(unittest.TestCase):
    """One running window, inspected from outside."""

    @classmethod
    def setUpClass(cls):
        cls.process, cls.window = start_program()
        cls.painted = wait_for_panel(cls.window)

    @classmethod
    def tearDownClass(cls):
        stop_program(cls.process)

    def xprop(self, *names):
        return subprocess.run(["xprop", "-id", str(self.window), *names],
                              capture_output=True, text=True, timeout=10, check=True).stdout

    def test_title_and_class_name_the_program(self):
        properties = self.xprop("WM_NAME", "_NET_WM_NAME", "WM_CLASS")
        self.assertRegex(properties, r'WM_NAME\(\w+\) = "Tessavo"\n')
        self.assertRegex(properties, r'_NET_WM_NAME\(UTF8_STRING\) = "Tessavo"\n')
        self.assertIn('WM_CLASS(STRING) = "Tessavo", "Tessavo"', properties)

    def test_client_area_is_fixed_at_620_by_360(self):
        info = subprocess.run(["xwininfo", "-id", str(self.window)],
                              capture_output=True, text=True, timeout=10, check=True).stdout
        self.assertEqual(int(re.search(r"Width: (\d+)", info).group(1)), WIDTH)
        self.assertEqual(int(re.search(r"Height: (\d+)", info).group(1)), HEIGHT)
        hints = self.xprop("WM_NORMAL_HINTS")
        self.assertIn(f"minimum size: {WIDTH} by {HEIGHT}", hints)
        self.assertIn(f"maximum size: {WIDTH} by {HEIGHT}", hints)

    def test_first_frame_paints_panel_heading_and_chinese_subtitle(self):
        self.assertTrue(self.painted, "the panel fill never appeared")
        # Let the first frames' fonts and layout settle before the picture.
        time.sleep(0.5)
        rows = screenshot(self.window, "window-shell")

        panel = sum(1 for row in rows for p in row if p == PANEL_FILL)
        self.assertGreater(panel, WIDTH * HEIGHT // 5, "the panel fill covers too little of the window")
        for corner in [rows[0][0], rows[0][-1], rows[-1][0], rows[-1][-1]]:
            self.assertEqual(corner, PANEL_FILL, "the panel does not reach the window's corners")

        lines = text_lines_above_card(rows)
        self.assertEqual(len(lines), 2, f"expected heading and subtitle above the card, found rows {lines}")
        top, bottom = lines[1]
        band = [(x, y) for y in range(top, bottom + 1) for x in range(WIDTH)]
        ink = sum(1 for x, y in band if rows[y][x] != PANEL_FILL)
        self.assertGreater(ink, 200, "the subtitle band holds too little ink to be text")

        # The same window with no Chinese font draws the subtitle with
        # replacement glyphs; the program's own render must not look like it.
        environment, config_dir = without_chinese_fonts()
        try:
            process, window = start_program(environment)
            try:
                self.assertTrue(wait_for_panel(window))
                time.sleep(0.5)
                fallback = screenshot(window, "window-shell-without-chinese-font")
            finally:
                stop_program(process)
        finally:
            shutil.rmtree(config_dir, ignore_errors=True)
        differing = sum(1 for x, y in band if rows[y][x] != fallback[y][x])
        self.assertGreater(differing, ink // 4,
                           "the subtitle looks the same as when no Chinese font is found: drawn as replacement glyphs")


class WindowCloseTest(unittest.TestCase):
    def test_window_manager_close_ends_the_process_with_status_0(self):
        process, window = start_program()
        try:
            self.assertTrue(wait_for_panel(window))
            with xlib.Display() as display:
                started = time.monotonic()
                display.send_wm_delete(window)
                status = process.wait(timeout=5)
                elapsed = time.monotonic() - started
            self.assertEqual(status, 0)
            self.assertLess(elapsed, 1.0, f"closing took {elapsed:.2f} s")
            self.assertEqual(process.stderr.read(), b"")
        finally:
            stop_program(process)


class NoDisplayTest(unittest.TestCase):
    def test_missing_display_prints_one_error_line_and_exits_1(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([BINARY], env=environment, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode("utf-8", "replace").splitlines(keepends=True)
        self.assertEqual(len(lines), 1, f"stderr was {result.stderr!r}")
        self.assertTrue(lines[0].startswith("Error: "), lines[0])
        self.assertTrue(lines[0].endswith("\n"))
        self.assertGreater(len(lines[0].strip()), len("Error:"), "the description is empty")
        self.assertEqual(result.stdout, b"")


def main():
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    options, rest = parser.parse_known_args()
    BINARY = os.path.abspath(options.binary)
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is unset: skipping the real-window tests")
        return 77
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
