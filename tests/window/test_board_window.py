"""The whole board in a real window, fetching the fixture sheet over HTTPS.

Run as `test_board_window.py --binary PATH --probe PATH`, where the binary is
the tests' build of the program (it fetches from 127.0.0.1 on
$TESSAVO_TEST_RATE_PORT and trusts the test CA) and the probe prints where the
widgets are. Needs an X server in DISPLAY, xdotool and xclip; exits 77, the
skip status, without them. Screenshots go to $TESSAVO_ARTIFACTS.
"""

import contextlib
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402

RATES = tw.FIXTURE_RATES


class LoadedBoardTest(unittest.TestCase):
    """Each test gets a fresh program that has loaded the fixture sheet."""

    @classmethod
    def setUpClass(cls):
        cls.layout = tw.Layout()

    def setUp(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.server, self.program = stack.enter_context(tw.board_session(self.layout))
        self.loaded = self.program.wait_for_status("updated", name=f"board-{self._testMethodName[5:]}-loaded")
        self.assertEqual(tw.status(self.loaded, self.layout), "updated", "the fixture sheet never showed as loaded")
        self.assertEqual(self.server.count(), 1)

    def assert_copies(self, row, expected):
        got = self.program.copy_row(row, expected)
        self.assertEqual(got, expected, f"copy on row {row}")

    def test_copy_on_each_row_gives_100_units_rounded_half_away_from_zero(self):
        # USD: 100 x 32.425 is 3242.4999999999995 as a double, so 3242, not 3243.
        for code, row in tw.ROW_OF.items():
            with self.subTest(code=code):
                self.assert_copies(row, tw.expected_copy(100.0, RATES[code]))
        self.assertEqual(tw.expected_copy(100.0, RATES["USD"]), "3242")
        worst = max(muted[1] for _, muted in tw.status_ink(self.loaded, self.layout))
        self.assertLess(worst, 6, "the update time is not drawn in muted_color")

    def test_typed_amounts_copy_their_conversion(self):
        cases = [
            ("JPY", "1,000", 1000.0),
            ("EUR", "-2.5", -2.5),
            ("USD", "1e3", 1000.0),
        ]
        for code, typed, amount in cases:
            with self.subTest(code=code, typed=typed):
                self.program.replace_amount(tw.ROW_OF[code], typed)
                self.assert_copies(tw.ROW_OF[code], tw.expected_copy(amount, RATES[code]))
        self.program.shot("board-typed-amounts")

    def test_amount_that_does_not_parse_disables_copy_and_keeps_the_clipboard(self):
        row = tw.ROW_OF["USD"]
        for typed in ["abc", "1.2.3", "--5", "1e", ""]:
            with self.subTest(typed=typed):
                self.program.replace_amount(row, typed)
                self.program.set_clipboard("sentinel")
                self.program.click(self.layout.copy_button[row])
                self.program.settle()
                self.assertEqual(self.program.clipboard(), "sentinel")
        self.program.shot("board-unparsable-amount")
        # The same button copies again once the field holds a number.
        self.program.replace_amount(row, "100")
        self.assert_copies(row, tw.expected_copy(100.0, RATES["USD"]))

    def test_copy_confirmation_ends_by_itself_without_further_input(self):
        row = tw.ROW_OF["EUR"]
        x, y = self.layout.copy_button[row]
        button = (x - 24, y - 10, x + 24, y + 10)
        away = (300, tw.HEIGHT - 20)
        self.program.move_to(away)
        before = self.program.shot("board-before-confirmation").pixels(button)

        clicked = time.monotonic()
        self.program.click((x, y))
        self.program.move_to(away)
        self.assertTrue(tw.wait_until(lambda: self.program.clipboard() == tw.expected_copy(100.0, RATES["EUR"]), 5))
        confirming = self.program.shot("board-confirmation")
        self.assertNotEqual(confirming.pixels(button), before, "the button shows no confirmation after the copy")

        # No input from here on: only the program's own repaint requests can
        # bring the caption back.
        restored = tw.wait_until(lambda: self.program.capture().pixels(button) == before, 6, 0.02)
        elapsed = time.monotonic() - clicked
        self.program.shot("board-after-confirmation")
        self.assertTrue(restored, "the confirmation never ended without input")
        self.assertGreater(elapsed, 1.1, f"the confirmation ended {elapsed:.2f} s after the click")

    def test_failed_refresh_shows_the_error_in_error_color_and_keeps_the_rates(self):
        self.server.control("mode/status503")
        self.program.click(self.layout.refresh_button)
        failed = self.program.wait_for_status("error", name="board-refresh-failed")
        self.assertEqual(tw.status(failed, self.layout), "error")
        self.assertEqual(self.server.count(), 2)

        ink = tw.status_ink(failed, self.layout)
        worst = max(error[1] for error, _ in ink)
        strongest = max(error[0] for error, _ in ink)
        self.assertLess(worst, 6, "some status text pixels are not a blend of the panel and error_color")
        self.assertGreater(strongest, 0.8, "no status text pixel comes near error_color itself")

        box = self.layout.currency_blocks()
        self.assertEqual(failed.pixels(box), self.loaded.pixels(box),
                         "the names and rates changed after the failed refresh")
        self.assert_copies(tw.ROW_OF["USD"], tw.expected_copy(100.0, RATES["USD"]))


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("xclip",)))
