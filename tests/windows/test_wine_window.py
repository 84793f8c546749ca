"""The Windows build of the program in a real window under Wine.

Run as `test_wine_window.py --exe tessavo_loopback.exe --probe tessavo_layout_probe.exe
--clipboard-holder clipboard_holder.exe` with WINEPREFIX naming the tests' prefix, under the display scripts/test
provides. The loopback build fetches from the sheet server on
$TESSAVO_TEST_RATE_PORT; the window is found, read and driven through X as in
the Linux window tests (tests/window/tessavo_window.py), since Wine draws it
as an X window whose geometry is the client area.

Each case leaves the prefix as it found it: the Chinese font it copies in,
the app mode and the DPI it sets are removed again, because the unit tests
share the prefix (CTest runs this test alone).

What Wine does not do faithfully is not judged here: the message box's look,
DWM, the Start menu. Exits 77, the skip status, without a display or the
tools.
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import (WineProgram, delete_value, launcher, query_value, set_dword, set_string, tw,  # noqa: E402
                          wine_session)
from test_desktop_theme import theme_of  # noqa: E402

PERSONALIZE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
DESKTOP = r"HKCU\Control Panel\Desktop"
HIGH_CONTRAST = r"HKCU\Control Panel\Accessibility\HighContrast"
COLORS = r"HKCU\Control Panel\Colors"
# A high-contrast scheme none of the board's own colours is near.
SYSTEM_COLORS = {"Window": (16, 16, 112), "WindowText": (255, 255, 0), "ButtonFace": (0, 72, 0)}
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
# A Chinese face without a single Latin letter, as simhei.ttf may hold.
DROID_FALLBACK = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
# Set by main: holds the clipboard open while it clicks a point of the window.
CLIPBOARD_HOLDER = None
# The subtitle's line under the heading, in window coordinates at scale 1.
SUBTITLE_BAND = (18, 40, 400, 58)
# The rows card: the fetched rates, and nothing that follows the clock.
CARD = (0, 70, tw.WIDTH, 220)
# Mesa's caps on the contexts it makes, each short of what the shader painter needs.
LEGACY_CONTEXTS = {
    "no OpenGL 3, a 2.1 context": {"MESA_GL_VERSION_OVERRIDE": "2.1", "MESA_GLSL_VERSION_OVERRIDE": "120"},
    "OpenGL 3.0 with GLSL 1.20": {"MESA_GL_VERSION_OVERRIDE": "3.0", "MESA_GLSL_VERSION_OVERRIDE": "120"},
    "an OpenGL 1.1 context": {"MESA_GL_VERSION_OVERRIDE": "1.1"},
}


def prefix_path(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


def msjh():
    return prefix_path("windows", "Fonts", "msjh.ttc")


def simhei():
    return prefix_path("windows", "Fonts", "simhei.ttf")


def window_size(window):
    """The X window's width and height, which under Wine is the client area."""
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=10,
                         check=True).stdout
    fields = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
    return int(fields["Width"]), int(fields["Height"])


class WineBoard(WineProgram, tw.Board):
    pass


class WineWindowTest(unittest.TestCase):
    layout = None

    @classmethod
    def setUpClass(cls):
        cls.layout = tw.Layout()

    def setUp(self):
        self.addCleanup(lambda: os.path.exists(msjh()) and os.remove(msjh()))
        self.addCleanup(lambda: os.path.exists(simhei()) and os.remove(simhei()))
        self.addCleanup(delete_value, PERSONALIZE, "AppsUseLightTheme")
        set_dword(PERSONALIZE, "AppsUseLightTheme", 1)
        # As on Windows, where msjh.ttc comes with the system; the layout
        # probe lays the board out with a Chinese font too.
        self.use_chinese_font(True)

    @contextlib.contextmanager
    def board_session(self, *server_flags, size=(tw.WIDTH, tw.HEIGHT), environment=None):
        """The sheet server and a painted board; both end with the block.
        The status line is told by the light theme's button colours, so the
        app mode is light unless a test sets it otherwise."""
        server = tw.SheetServer.from_environment(*server_flags)
        try:
            with WineBoard(self.layout, size=size, environment=environment) as board:
                board.start_painted()
                yield server, board
        finally:
            server.stop()

    def use_chinese_font(self, present):
        if present:
            shutil.copyfile(NOTO_CJK, msjh())
        elif os.path.exists(msjh()):
            os.remove(msjh())

    def test_board_fetches_copies_follows_the_app_mode_and_closes(self):
        with self.board_session() as (server, board):
            self.assertEqual(window_size(board.window), (tw.WIDTH, tw.HEIGHT))
            shown = board.wait_for_status("updated", name="wine_board_updated")
            self.assertEqual(tw.status(shown, self.layout), "updated")
            self.assertGreaterEqual(server.count(), 1)
            expected = tw.expected_copy(100, tw.FIXTURE_RATES["USD"])
            self.assertEqual(board.copy_row(tw.ROW_OF["USD"], expected), expected,
                             "the copy did not reach the X clipboard through Wine's")

            self.assertEqual(theme_of(board.capture()), "light")
            for value, theme in ((0, "dark"), (1, "light"), (0, "dark")):
                set_dword(PERSONALIZE, "AppsUseLightTheme", value)
                seen = tw.wait_until(lambda: theme_of(board.capture()) == theme, 10, 0.1)
                self.assertTrue(seen, f"AppsUseLightTheme={value} did not turn the board {theme}: "
                                      f"{theme_of(board.shot('wine_theme_' + theme))}")

            started = time.monotonic()
            self.assertEqual(board.close(timeout=5), 0, "closing the window must end the process with 0")
            print(f"closed after {time.monotonic() - started:.2f} s")

    def test_copy_arrives_while_another_program_holds_the_clipboard_briefly(self):
        # As a clipboard history or a remote desktop does: the holder has the
        # clipboard open when the copy button is clicked, and lets go 50 ms later.
        with self.board_session() as (_, board):
            board.wait_for_status("updated", name="wine_board_copy_held")
            button = self.layout.copy_button[tw.ROW_OF["USD"]]
            expected = tw.expected_copy(100, tw.FIXTURE_RATES["USD"])
            board.set_clipboard("sentinel")
            board.move_to(button)
            holder = subprocess.run(["wine", CLIPBOARD_HOLDER, str(button[0]), str(button[1]), "50"],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(holder.returncode, 0, holder.stderr)
            # Long enough for a read that Wine leaves unanswered and the one after it.
            self.assertTrue(tw.wait_until(lambda: board.clipboard() == expected, 25),
                            f"the copy was lost: the clipboard holds {board.clipboard()!r}, not {expected}")

    def test_chinese_text_comes_from_msjh_ttc(self):
        bands = {}
        for present in (True, False):
            self.use_chinese_font(present)
            with self.board_session() as (_, board):
                bands[present] = board.capture(SUBTITLE_BAND).save(f"wine_subtitle_font_{present}")
        with_font = bands[True].pixels((0, 0, bands[True].width, bands[True].height))
        without = bands[False].pixels((0, 0, bands[False].width, bands[False].height))
        inked = sum(1 for p in with_font if p != tw.PANEL_FILL)
        differing = sum(1 for a, b in zip(with_font, without) if a != b)
        self.assertGreater(inked, 200, "no subtitle drawn with the Chinese font")
        self.assertGreater(differing, inked // 4,
                           "the subtitle looks the same with and without C:\\Windows\\Fonts\\msjh.ttc")

    def test_odd_fonts_at_the_fixed_paths_still_give_a_working_board(self):
        """Junk at msjh.ttc's path is passed over, and a Chinese face without
        Latin letters at simhei.ttf's draws the Chinese text while the
        embedded fonts draw the Latin: the board comes up, fetches and draws
        its heading as without any Chinese font."""
        if not os.path.exists(DROID_FALLBACK):
            self.skipTest(DROID_FALLBACK + " is missing (fonts-droid-fallback)")
        heading = (0, 0, 400, SUBTITLE_BAND[1])
        pictures = {}
        cases = [("none", None, False), ("junk", b"\x5a" * 4096, False),
                 ("droid", None, True), ("junk_then_droid", b"\x5a" * 4096, True)]
        for name, msjh_bytes, droid in cases:
            with self.subTest(name):
                self.use_chinese_font(False)
                if msjh_bytes is not None:
                    with open(msjh(), "wb") as f:
                        f.write(msjh_bytes)
                if droid:
                    shutil.copyfile(DROID_FALLBACK, simhei())
                elif os.path.exists(simhei()):
                    os.remove(simhei())
                # The layout probe's places assume msjh.ttc's line heights,
                # so the fetch is told by the server, not the status line.
                with self.board_session() as (server, board):
                    self.assertTrue(tw.wait_until(lambda: server.count() >= 1, 15), "no fetch")
                    time.sleep(1.0)
                    board.shot(f"wine_fonts_{name}")
                    pictures[name] = board.capture((0, 0, tw.WIDTH, SUBTITLE_BAND[3]))
                    self.assertTrue(board.alive())
                    self.assertEqual(board.close(timeout=5), 0)

        if len(pictures) < len(cases):
            return

        def band(name, box):
            return pictures[name].pixels(box)

        for name in ("junk", "droid", "junk_then_droid"):
            self.assertEqual(band(name, heading), band("none", heading),
                             f"{name}: the heading is not the embedded font's")
        self.assertEqual(band("junk", SUBTITLE_BAND), band("none", SUBTITLE_BAND),
                         "junk at msjh.ttc's path changed the subtitle")
        for name in ("droid", "junk_then_droid"):
            self.assertNotEqual(band(name, SUBTITLE_BAND), band("none", SUBTITLE_BAND),
                                f"{name}: the subtitle looks as without a Chinese font")

    def test_status_503_shows_its_error(self):
        with self.board_session("--mode", "status503") as (_, board):
            shown = board.wait_for_status("error", name="wine_503")
            self.assertEqual(tw.status(shown, self.layout), "error")

    def test_legacy_contexts_paint_the_board_which_copies_and_closes_with_0(self):
        # Mesa caps every context Wine makes for the program: no OpenGL 3 at
        # all, an OpenGL 3.0 whose GLSL is too old for the shader painter, or
        # the OpenGL 1.1 of Windows without a graphics driver. The rows card
        # must look as the OpenGL 3 painter draws it.
        with self.board_session() as (_, board):
            board.wait_for_status("updated", name="wine_legacy_gl_reference")
            reference = board.capture(CARD)
        for case, overrides in LEGACY_CONTEXTS.items():
            with self.subTest(case=case):
                environment = dict(os.environ, **overrides)
                name = "wine_legacy_gl_" + overrides["MESA_GL_VERSION_OVERRIDE"]
                with self.board_session(environment=environment) as (_, board):
                    shown = board.wait_for_status("updated", name=name)
                    self.assertEqual(tw.status(shown, self.layout), "updated")
                    self.assertEqual(board.capture(CARD).rgb, reference.rgb,
                                     "the rows card differs from the OpenGL 3 painter's")
                    expected = tw.expected_copy(100, tw.FIXTURE_RATES["JPY"])
                    self.assertEqual(board.copy_row(tw.ROW_OF["JPY"], expected), expected)
                    self.assertEqual(board.close(timeout=5), 0, "closing the window must end the process with 0")
                    board.stderr_file.seek(0)
                    self.assertEqual(board.stderr_file.read(), b"", "a fallback must not write to standard error")

    def test_no_context_to_paint_on_writes_the_error_line_and_shows_it_in_a_message_box(self):
        # Mesa then offers OpenGL 1.0 only, without the texture objects of
        # 1.1 that even the fixed-function painter needs.
        environment = dict(os.environ, MESA_GL_VERSION_OVERRIDE="1.0")
        program = WineProgram(environment=environment)
        try:
            box = tw.wait_until(program.find_window, 30, 0.1)
            self.assertIsNotNone(box, "no message box titled Tessavo")
            width, height = window_size(box)
            self.assertTrue(width < tw.WIDTH and height < tw.HEIGHT, f"{width} x {height}: not a message box")
            self.assertTrue(program.alive(), "the program must wait for the box to be dismissed")
            # Wine may map the box before it takes messages: ask again until it goes.
            status = None
            for _ in range(10):
                box = program.find_window()
                if box is not None:
                    program.display.send_wm_delete(box)
                try:
                    status = program.process.wait(timeout=1)
                    break
                except subprocess.TimeoutExpired:
                    pass
            self.assertEqual(status, 1)
        finally:
            stderr = program.stop().decode()
        self.assertRegex(stderr, r"\AError: Painting needs OpenGL 1\.1 or later; the context offers '1\.0[^'\n]*'\n\Z")

    def use_system_colors(self, colors):
        """Sets the system colours by name, each put back as it was at the end."""
        for name, rgb in colors.items():
            before = query_value(COLORS, name)
            self.addCleanup(lambda n=name, b=before: delete_value(COLORS, n) if b is None
                            else set_string(COLORS, n, b))
            set_string(COLORS, name, " ".join(map(str, rgb)))

    def test_high_contrast_turns_the_board_into_the_system_colours_and_back(self):
        # Wine's SPI_GETHIGHCONTRAST always says off, so the setting is told
        # by the flags Windows keeps in the registry; the system colours are
        # read when the program starts, so they are set before it.
        self.use_system_colors(SYSTEM_COLORS)
        self.addCleanup(delete_value, HIGH_CONTRAST, "Flags")
        set_string(HIGH_CONTRAST, "Flags", "126")
        window, text = SYSTEM_COLORS["Window"], SYSTEM_COLORS["WindowText"]
        with self.board_session() as (_, board):
            board.wait_for_status("updated", name="wine_contrast_before")
            for flags, on in (("127", True), ("126", False), ("127", True)):
                set_string(HIGH_CONTRAST, "Flags", flags)
                panel = window if on else tw.PANEL_FILL
                seen = tw.wait_until(lambda: (corner := board.capture((0, 0, 8, 8))) is not None and corner.count(panel) == 64, 10, 0.1)
                shown = board.shot(f"wine_contrast_{flags}")
                self.assertTrue(seen, f"Flags={flags}: the panel is {shown.pixel(3, 3)}, not {panel}")
                if on:
                    total = shown.width * shown.height
                    self.assertGreater(shown.count(window), total // 2, "the board is not on the Window colour")
                    self.assertGreater(shown.count(text), 200, "no text in the WindowText colour")
                    self.assertEqual(shown.count(tw.PANEL_FILL), 0, "the board's own panel fill is left")
                    self.assertEqual(shown.count((255, 255, 255), CARD), 0, "the card's own white is left")
                else:
                    self.assertEqual(shown.count(window), 0, "the Window colour is left after high contrast")
                    self.assertGreater(shown.count((255, 255, 255), CARD), 1000, "the card is not white again")
            self.assertEqual(board.close(timeout=5), 0)

        # On from the start: the first frame is already in the system colours.
        server = tw.SheetServer.from_environment()
        try:
            with WineBoard(self.layout) as board:
                board.wait_for_window()
                seen = tw.wait_until(lambda: (corner := board.capture((0, 0, 8, 8))) is not None
                                     and corner.count(window) == 64, 15, 0.05)
                shown = board.shot("wine_contrast_from_start")
                self.assertTrue(seen, f"started under high contrast, the panel is {shown.pixel(3, 3)}")
                self.assertEqual(board.close(timeout=5), 0)
        finally:
            server.stop()

    def test_192_dpi_doubles_the_client_area(self):
        set_dword(DESKTOP, "LogPixels", 192)
        self.addCleanup(delete_value, DESKTOP, "LogPixels")
        with self.board_session(size=(2 * tw.WIDTH, 2 * tw.HEIGHT)) as (_, board):
            self.assertEqual(window_size(board.window), (2 * tw.WIDTH, 2 * tw.HEIGHT))


def main():
    global CLIPBOARD_HOLDER
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--clipboard-holder", required=True)
    options, rest = parser.parse_known_args()
    CLIPBOARD_HOLDER = os.path.abspath(options.clipboard_holder)
    reason = None
    if not os.environ.get("DISPLAY"):
        reason = "DISPLAY is unset"
    for tool in ("wine", "xdotool", "xclip", "xwininfo"):
        if reason is None and shutil.which(tool) is None:
            reason = tool + " is not installed"
    if reason is None and not os.path.exists(NOTO_CJK):
        reason = NOTO_CJK + " is not installed"
    if reason:
        print(reason + ": skipping the Wine window tests")
        return 77
    with tempfile.TemporaryDirectory() as directory, wine_session():
        tw.BINARY = launcher(directory, os.path.abspath(options.exe))
        tw.PROBE = launcher(directory, os.path.abspath(options.probe))
        program = unittest.main(module=__name__, argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return tw.exit_status(program.result)


if __name__ == "__main__":
    sys.exit(main())
