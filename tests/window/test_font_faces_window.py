"""The real window with odd fonts where the program looks for a Chinese one.

Run as `test_font_faces_window.py --binary PATH`. Needs an X server in
DISPLAY and xdotool; exits 77, the skip status, without them.

The program tries its fixed Windows and macOS paths first, which on Linux
are relative names ("C:\\Windows\\Fonts\\msjh.ttc" is one file name in the
working directory), and then fontconfig's best face for Traditional Chinese.
Each run here has a working directory and a fontconfig configuration of its
own, so that exactly the fonts a case names are found: a Chinese face without
a single Latin letter (Droid Sans Fallback), by either way, and junk at a
fixed path. Whatever is found, the board must come up and stay up, its Latin
text drawn by the embedded fonts. A search held up (fontconfig reading its
configuration from a FIFO) must keep neither the first frame nor the close
waiting.
"""

import errno
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402
from test_window_shell import text_lines_above_card  # noqa: E402

DROID_FALLBACK = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
MSJH = "C:\\Windows\\Fonts\\msjh.ttc"
SIMHEI = "C:\\Windows\\Fonts\\simhei.ttf"
DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class FontPlace:
    """A working directory holding `files` (name -> bytes) and a fontconfig
    configuration that knows only the fonts in `font_dir_files` (name ->
    source path), in a temporary directory removed afterwards."""

    def __init__(self, files=None, font_dir_files=None):
        self.root = tempfile.mkdtemp(prefix="tessavo-fonts-")
        self.cwd = os.path.join(self.root, "cwd")
        fonts = os.path.join(self.root, "fonts")
        os.makedirs(self.cwd)
        os.makedirs(fonts)
        for name, data in (files or {}).items():
            with open(os.path.join(self.cwd, name), "wb") as f:
                f.write(data)
        for name, source in (font_dir_files or {}).items():
            shutil.copyfile(source, os.path.join(fonts, name))
        config = os.path.join(self.root, "fonts.conf")
        with open(config, "w") as f:
            f.write(f'<?xml version="1.0"?>\n<fontconfig><dir>{fonts}</dir>'
                    f'<cachedir>{self.root}/cache</cachedir></fontconfig>\n')
        self.environment = dict(os.environ, FONTCONFIG_FILE=config)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


class HeldSearchPlace(FontPlace):
    """A FontPlace whose fontconfig configuration is a FIFO: fontconfig's
    read of it, and so the program's font search, waits until release()
    writes the configuration, as a search over thousands of fonts with a cold
    cache keeps the program waiting for seconds."""

    def __init__(self, font_dir_files):
        super().__init__(font_dir_files=font_dir_files)
        self.config = self.environment["FONTCONFIG_FILE"]
        with open(self.config, "rb") as f:
            self.contents = f.read()
        os.remove(self.config)
        os.mkfifo(self.config)
        self.writer = None

    def hold_open(self):
        """Opens the FIFO's writing end, which succeeds only while a reader
        has the other: proof that the search still waits. Writing nothing
        yet keeps it waiting."""
        def opened():
            try:
                return os.open(self.config, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:
                if error.errno != errno.ENXIO:
                    raise
                return None
        self.writer = tw.wait_until(opened, 15)
        if self.writer is None:
            raise AssertionError("the font search is not waiting for its configuration")

    def release(self):
        """Lets the search go on: writes the configuration and its end."""
        if self.writer is None:
            self.hold_open()
        os.set_blocking(self.writer, True)
        os.write(self.writer, self.contents)
        os.close(self.writer)
        self.writer = None

    def __exit__(self, *exc):
        if self.writer is not None:
            os.close(self.writer)
        super().__exit__(*exc)


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def settled_board(name, place):
    """The settled picture of a run in `place`, after checking that the
    program painted, kept running and wrote nothing on standard error."""
    with tw.Program(environment=place.environment, cwd=place.cwd) as program:
        if program.wait_for_panel() is None:
            status = program.process.poll()
            raise AssertionError(f"{name}: the panel never appeared (exit status {status}, "
                                 f"stderr {program.process.stderr.read()!r})")
        time.sleep(0.5)
        image = program.shot(name)
        time.sleep(0.5)
        if not program.alive():
            raise AssertionError(f"{name}: the program ended with status {program.process.returncode}")
        status = program.close()
        stderr = program.process.stderr.read()
    if status != 0 or stderr:
        raise AssertionError(f"{name}: closing gave status {status} and stderr {stderr!r}")
    return image


@unittest.skipUnless(os.path.exists(DROID_FALLBACK), DROID_FALLBACK + " is missing (fonts-droid-fallback)")
class FontFacesWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with FontPlace() as place:
            cls.no_chinese = settled_board("font-faces-none", place)
        cls.heading, cls.subtitle = text_lines_above_card(cls.no_chinese)

    def band(self, image, line):
        top, bottom = line
        return image.pixels((0, top, tw.WIDTH, bottom + 1))

    def check_board(self, image, chinese):
        lines = text_lines_above_card(image)
        self.assertEqual(len(lines), 2, f"expected heading and subtitle above the card, found rows {lines}")
        # The heading is all Latin: the embedded font's, as without any
        # Chinese font.
        self.assertEqual(lines[0], self.heading)
        self.assertEqual(self.band(image, lines[0]), self.band(self.no_chinese, self.heading),
                         "the heading is not the embedded font's")
        if chinese:
            # The subtitle's ideographs are drawn, not replacement glyphs.
            self.assertNotEqual(self.band(image, lines[1]), self.band(self.no_chinese, self.subtitle),
                                "the subtitle looks as without a Chinese font")
        else:
            # Nothing of the passed-over file is drawn: the subtitle is the
            # one of a run that found no font at all.
            self.assertEqual(lines[1], self.subtitle)
            self.assertTrue(self.band(image, lines[1]) == self.band(self.no_chinese, self.subtitle),
                            "the subtitle differs from a run without any Chinese font")

    def test_chinese_face_without_latin_gives_a_working_board(self):
        cases = [
            ("font-faces-droid-fontconfig", FontPlace(font_dir_files={"DroidSansFallbackFull.ttf": DROID_FALLBACK})),
            ("font-faces-droid-simhei", FontPlace(files={SIMHEI: file_bytes(DROID_FALLBACK)})),
        ]
        for name, place in cases:
            with self.subTest(name), place:
                self.check_board(settled_board(name, place), chinese=True)

    def test_junk_at_a_fixed_path_is_passed_over(self):
        junk = bytes(range(256)) * 64
        cases = [
            ("font-faces-junk", FontPlace(files={MSJH: junk}), False),
            ("font-faces-junk-then-droid", FontPlace(files={MSJH: junk, SIMHEI: file_bytes(DROID_FALLBACK)}), True),
            ("font-faces-junk-then-fontconfig",
             FontPlace(files={MSJH: junk}, font_dir_files={"DroidSansFallbackFull.ttf": DROID_FALLBACK}), True),
            # A real font, but a Latin one, at a Chinese font's path: passed
            # over, also for a Chinese face found after it.
            ("font-faces-latin-at-msjh",
             FontPlace(files={MSJH: file_bytes(DEJAVU_SANS)}), False),
            ("font-faces-latin-at-msjh-then-fontconfig",
             FontPlace(files={MSJH: file_bytes(DEJAVU_SANS)},
                       font_dir_files={"DroidSansFallbackFull.ttf": DROID_FALLBACK}), True),
        ]
        for name, place, chinese in cases:
            with self.subTest(name), place:
                self.check_board(settled_board(name, place), chinese=chinese)

    def test_a_slow_font_search_holds_neither_the_first_frame_nor_the_close(self):
        droid = {"DroidSansFallbackFull.ttf": DROID_FALLBACK}
        with HeldSearchPlace(droid) as place, \
                tw.Program(environment=place.environment, cwd=place.cwd) as program:
            self.assertIsNotNone(program.wait_for_panel(timeout=30), "no frame while the font search waits")
            held = program.shot("font-search-held")
            place.hold_open()
            lines = text_lines_above_card(held)
            self.assertEqual(len(lines), 2, f"expected heading and subtitle above the card, found rows {lines}")
            self.assertEqual(self.band(held, lines[1]), self.band(self.no_chinese, self.subtitle),
                             "while the search waits the board has the embedded fonts alone")

            place.release()

            def chinese_shown():
                image = program.capture()
                found = image is not None and text_lines_above_card(image)
                return found and len(found) == 2 and \
                    self.band(image, found[1]) != self.band(self.no_chinese, self.subtitle) and image
            shown = tw.wait_until(chinese_shown, 30)
            self.assertTrue(shown, "the Chinese font never came after the search ended")
            self.check_board(shown, chinese=True)
            # Once the fonts are in, nothing looks for them again.
            self.assertTrue(program.wait_idle(), "the program never went idle")
            before = tw.cpu_ms(program.process.pid)
            time.sleep(1.0)
            self.assertEqual(tw.cpu_ms(program.process.pid), before, "CPU used while idle")
            self.assertEqual(program.close(timeout=10), 0)

        # A close while the search waits ends the program all the same.
        with HeldSearchPlace(droid) as place, \
                tw.Program(environment=place.environment, cwd=place.cwd) as program:
            self.assertIsNotNone(program.wait_for_panel(timeout=30), "no frame while the font search waits")
            place.hold_open()
            self.assertEqual(program.close(timeout=10), 0, "the close waited for the font search")
            self.assertEqual(program.process.stderr.read(), b"")


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__))
