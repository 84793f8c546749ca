"""The window paints again whenever the window system lost its picture, even
though the board itself did not change (the loop leaves an unchanged frame
on screen otherwise).

Run as `test_repaint.py --binary PATH` under the display scripts/test
provides. Without a window manager or compositor, unmapping a window drops
its pixels; mapping it again exposes it, and only the program's own paint
brings the board back. Exits 77, the skip status, without a display.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402


class RepaintTest(unittest.TestCase):
    def test_an_exposed_window_is_painted_again(self):
        with tw.Program() as program:
            self.assertIsNotNone(program.wait_for_panel())
            program.wait_idle()
            before = program.shot("repaint-before")
            for cycle in range(3):
                program.xdotool("windowunmap", "--sync", str(program.window))
                program.xdotool("windowmap", "--sync", str(program.window))
                self.assertTrue(tw.wait_until(program.painted, 5.0), f"cycle {cycle}: the panel did not come back")
                program.wait_idle()
            after = program.shot("repaint-after")
            self.assertEqual(after.rgb, before.rgb, "the repainted board differs from the one before")


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__))
