"""The window on OpenGL short of version 3: Mesa is told to offer less, and
the program must paint the same board with its fixed-function painter, or,
with no context it can paint on at all, end with the one error line.

Run as `test_legacy_gl.py --binary PATH --probe PATH` (see
test_board_window.py). Mesa's MESA_GL_VERSION_OVERRIDE caps the version of
every context it makes; with 2.1 or 1.1 no OpenGL 3 context can be created,
and with 3.0 but a 1.20 shading language the context exists but the shader
painter's GLSL 1.30 does not compile. A context capped at 1.0 has no texture
objects, which the fixed-function painter needs, and an X server without GLX
makes no context at all. Exits 77, the skip status, without a display or the
tools.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402
from test_lost_display import start_private_xvfb, stop_server  # noqa: E402

# The rows card, which shows the fetched rates and nothing that follows the
# clock (the status line shows the fetch's time).
CARD = (0, 70, tw.WIDTH, 220)

LEGACY_CONTEXTS = {
    "no OpenGL 3, a 2.1 context": {"MESA_GL_VERSION_OVERRIDE": "2.1", "MESA_GLSL_VERSION_OVERRIDE": "120"},
    "OpenGL 3.0 with GLSL 1.20": {"MESA_GL_VERSION_OVERRIDE": "3.0", "MESA_GLSL_VERSION_OVERRIDE": "120"},
    "an OpenGL 1.1 context": {"MESA_GL_VERSION_OVERRIDE": "1.1"},
}


# Typed into the USD row: full-width digits, whose glyphs are rasterised
# only when they are first drawn, so the painter must update the font
# texture it already made.
TYPED = "\uff11\uff12\uff13"


def loaded_board(layout, environment, name):
    """A started board in `environment` that has shown the fixture's rates;
    returns it with the rows card's pixels then and after TYPED."""
    board = tw.Board(layout, environment=dict(os.environ, **environment))
    try:
        board.start_painted()
        shown = board.wait_for_status("updated", name=name)
        if tw.status(shown, layout) != "updated":
            raise AssertionError(f"{name}: the fixture sheet never showed as loaded")
        loaded = board.capture(CARD).save(name + "-card")
        board.replace_amount(tw.ROW_OF["USD"], TYPED)
        board.settle()
        return board, (loaded, board.capture(CARD).save(name + "-typed"))
    except BaseException:
        board.stop()
        raise


class LegacyPainterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.layout = tw.Layout()
        cls.server = tw.SheetServer.from_environment()
        board, cls.reference = loaded_board(cls.layout, {}, "legacy-gl-reference")
        board.close()
        board.stop()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_each_legacy_context_paints_the_same_board_copies_and_closes_with_0(self):
        for case, environment in LEGACY_CONTEXTS.items():
            with self.subTest(case=case):
                name = "legacy-gl-" + environment["MESA_GL_VERSION_OVERRIDE"]
                board, cards = loaded_board(self.layout, environment, name)
                try:
                    for when, card, reference in zip(("loaded", "typed"), cards, self.reference):
                        differing = sum(1 for a, b in zip(card.rgb, reference.rgb) if a != b)
                        self.assertEqual(differing, 0, f"{when}: the rows card differs from the OpenGL 3 painter's")
                    expected = tw.expected_copy(100, tw.FIXTURE_RATES["EUR"])
                    self.assertEqual(board.copy_row(tw.ROW_OF["EUR"], expected), expected)
                    self.assertEqual(board.close(), 0, "closing the window must end the process with 0")
                finally:
                    stderr = board.stop()
                self.assertEqual(stderr, b"", "a fallback must not write to standard error")

    def test_without_any_context_to_paint_on_it_prints_the_error_line_and_exits_1(self):
        server, display = start_private_xvfb("-extension", "GLX")
        try:
            cases = {
                "a 1.0 context": ({"MESA_GL_VERSION_OVERRIDE": "1.0"},
                                  r"Painting needs OpenGL 1\.1 or later; the context offers '1\.0 Mesa [^'\n]*'"),
                "no GLX on the display": ({"DISPLAY": display}, r"GLX: [^\n]+"),
            }
            for case, (overrides, description) in cases.items():
                with self.subTest(case=case):
                    result = subprocess.run([tw.BINARY], env=dict(os.environ, **overrides), capture_output=True,
                                            timeout=30)
                    self.assertEqual(result.returncode, 1)
                    self.assertRegex(result.stderr.decode(), r"\AError: " + description + r"\n\Z")
                    self.assertEqual(result.stdout, b"")
        finally:
            stop_server(server)


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("xclip", "Xvfb")))
