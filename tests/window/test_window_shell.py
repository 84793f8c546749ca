"""The real window under X: its identity, fixed size, first paint and close.

Run as `test_window_shell.py --binary PATH`. Needs an X server in DISPLAY
(scripts/test starts Xvfb), xdotool, and xprop and xwininfo (x11-utils). Exits
77, the skip status, without a display.
The program's fetch goes to a loopback port where nothing listens; it fails
fast and only changes the status line.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402

PANEL_FILL = tw.PANEL_FILL
WIDTH, HEIGHT = tw.WIDTH, tw.HEIGHT


def settled_shot(name, environment=None):
    """Starts the program, lets its first frames' fonts and layout settle and
    returns its window's picture, kept as the artifact `name`; the program is
    stopped again."""
    with tw.Program(environment=environment) as program:
        if program.wait_for_panel() is None:
            raise AssertionError("the panel fill never appeared")
        time.sleep(0.5)
        return program.shot(name)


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


def text_lines_above_card(image):
    """Row ranges holding ink over the panel fill, above the rows card.

    The card starts at its top border, the first row that is mostly
    card_border; the lines above it are the heading and the subtitle.
    """
    card_top = next(y for y in range(image.height) if image.row(y).count(tw.CARD_BORDER) > image.width // 2)
    lines = []
    current = None
    for y in range(card_top):
        inked = any(p != PANEL_FILL for p in image.row(y)[4:-4])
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
        cls.program = tw.Program()
        cls.painted = cls.program.wait_for_panel() is not None
        cls.window = cls.program.window

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()

    def xprop(self, *names):
        return subprocess.run(["xprop", "-id", str(self.window), *names],
                              capture_output=True, text=True, timeout=10, check=True).stdout

    def test_title_and_class_name_the_program(self):
        properties = self.xprop("WM_NAME", "_NET_WM_NAME", "WM_CLASS")
        self.assertRegex(properties, r'WM_NAME\(\w+\) = "Tessavo"\n')
        self.assertRegex(properties, r'_NET_WM_NAME\(UTF8_STRING\) = "Tessavo"\n')
        self.assertIn('WM_CLASS(STRING) = "Tessavo", "Tessavo"', properties)

    def test_an_x11_start_loads_no_wayland_library(self):
        # Mapped for nothing on X11, it also slowed every later library load.
        self.assertTrue(self.painted, "the panel fill never appeared")
        with open(f"/proc/{self.program.process.pid}/maps") as maps:
            loaded = {line.split()[-1] for line in maps if "/" in line}
        self.assertEqual([path for path in loaded if os.path.basename(path).startswith("libwayland-client")], [])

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
        image = self.program.shot("window-shell")

        self.assertGreater(image.count(PANEL_FILL), WIDTH * HEIGHT // 5, "the panel fill covers too little of the window")
        for corner in [(0, 0), (WIDTH - 1, 0), (0, HEIGHT - 1), (WIDTH - 1, HEIGHT - 1)]:
            self.assertEqual(image.pixel(*corner), PANEL_FILL, "the panel does not reach the window's corners")

        lines = text_lines_above_card(image)
        self.assertEqual(len(lines), 2, f"expected heading and subtitle above the card, found rows {lines}")
        top, bottom = lines[1]
        band = (0, top, WIDTH, bottom + 1)
        ink = tw.ink(image, band)
        self.assertGreater(len(ink), 200, "the subtitle band holds too little ink to be text")
        worst = max(tw.blend_fit(p, tw.MUTED_COLOR)[1] for p in ink)
        self.assertLess(worst, 6, "the subtitle is not drawn in muted_color")

        # The same window with no Chinese font draws the subtitle with
        # replacement glyphs; the program's own render must not look like it.
        environment, config_dir = without_chinese_fonts()
        try:
            fallback = settled_shot("window-shell-without-chinese-font", environment)
        finally:
            shutil.rmtree(config_dir, ignore_errors=True)
        differing = sum(1 for ours, theirs in zip(image.pixels(band), fallback.pixels(band)) if ours != theirs)
        self.assertGreater(differing, len(ink) // 4,
                           "the subtitle looks the same as when no Chinese font is found: drawn as replacement glyphs")


class WindowCloseTest(unittest.TestCase):
    def test_window_manager_close_ends_the_process_with_status_0(self):
        # Only that the close ends the process: how soon is measured by
        # bench/close_figures.py, where the machine is quiet.
        with tw.Program() as program:
            self.assertIsNotNone(program.wait_for_panel())
            self.assertEqual(program.close(timeout=10), 0, "the close did not end the process within 10 s")
            self.assertEqual(program.process.stderr.read(), b"")


def library_path(soname):
    """The file the dynamic loader takes for `soname`, or None."""
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, timeout=30).stdout
    match = re.search(r"^\s*" + re.escape(soname) + r" \(.*\) => (\S+)$", listing, re.MULTILINE)
    return os.path.realpath(match.group(1)) if match else None


class WithoutLibsystemdTest(unittest.TestCase):
    def test_a_system_without_libsystemd_still_gets_the_board_and_its_close(self):
        # sd-bus is loaded when first called; where it cannot be, the theme
        # and the screen-reader bridge find no bus, and the rest runs as usual.
        # The library is hidden in a mount namespace of the program's own.
        library = library_path("libsystemd.so.0")
        if library is None:
            self.skipTest("no libsystemd.so.0 to hide")
        if subprocess.run(["unshare", "-m", "true"], capture_output=True, timeout=30).returncode != 0:
            self.skipTest("unshare -m is not allowed here")
        folder = tempfile.mkdtemp(prefix="tessavo-no-systemd-")
        try:
            starter = os.path.join(folder, "start")
            with open(starter, "w") as f:
                f.write("#!/bin/sh\n"
                        "exec unshare -m --propagation private sh -c "
                        "'mount --bind /dev/null \"$0\" && exec \"$1\"' "
                        f"'{library}' '{tw.BINARY}'\n")
            os.chmod(starter, 0o755)
            with tw.Program(binary=starter) as program:
                self.assertIsNotNone(program.wait_for_panel(), "the panel fill never appeared")
                with open(f"/proc/{program.process.pid}/maps") as maps:
                    loaded = {line.split()[-1] for line in maps if "/" in line}
                self.assertIn(os.path.realpath(tw.BINARY), {os.path.realpath(path) for path in loaded},
                              "the process is not the program")
                self.assertEqual([path for path in loaded if "libsystemd" in os.path.basename(path)], [])
                self.assertEqual(program.close(timeout=10), 0, "the close did not end the process within 10 s")
                self.assertEqual(program.process.stderr.read(), b"")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class NoDisplayTest(unittest.TestCase):
    def test_missing_display_prints_one_error_line_and_exits_1(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([tw.BINARY], env=environment, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode("utf-8", "replace").splitlines(keepends=True)
        self.assertEqual(len(lines), 1, f"stderr was {result.stderr!r}")
        self.assertTrue(lines[0].startswith("Error: "), lines[0])
        self.assertTrue(lines[0].endswith("\n"))
        self.assertGreater(len(lines[0].strip()), len("Error:"), "the description is empty")
        self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("xprop", "xwininfo")))
