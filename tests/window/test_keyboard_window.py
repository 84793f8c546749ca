"""The board driven by keyboard alone in a real window, with xdotool.

Run as `test_keyboard_window.py --binary PATH --probe PATH`, as the other
window tests are. Tab walks USD amount, USD copy, JPY amount, JPY copy, EUR
amount, EUR copy, refresh; Return and Space press the focused button; the
caret keys stay in the field; Ctrl+Tab opens no window list. Judged by what
the clipboard holds, the sheet server's request count and the window's
pixels.
"""

import contextlib
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402

RATES = tw.FIXTURE_RATES
# Tab stops before each row's copy button: its field and the rows above.
TABS_TO_COPY = {0: 2, 1: 4, 2: 6}
TABS_TO_REFRESH = 7


class KeyboardBoardTest(unittest.TestCase):
    """Each test gets a fresh program that has loaded the fixture sheet and
    whose keyboard focus nobody has moved yet."""

    @classmethod
    def setUpClass(cls):
        cls.layout = tw.Layout()

    def start(self, *server_flags):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.server, self.program = stack.enter_context(tw.board_session(self.layout, *server_flags))
        loaded = self.program.wait_for_status("updated", name=f"keyboard-{self._testMethodName[5:]}-loaded")
        self.assertEqual(tw.status(loaded, self.layout), "updated", "the fixture sheet never showed as loaded")
        # The pointer away from every widget, so only the keyboard acts.
        self.program.move_to((300, tw.HEIGHT - 6))

    def keys(self, *names):
        self.program.xdotool("key", "--delay", "60", *names)

    def test_tab_walk_copies_with_return_and_space(self):
        self.start()
        walked = 0
        for row, key in ((0, "Return"), (1, "space"), (2, "Return")):
            with self.subTest(row=row, key=key):
                self.program.set_clipboard("sentinel")
                self.keys(*["Tab"] * (TABS_TO_COPY[row] - walked), key)
                walked = TABS_TO_COPY[row]
                code = [c for c, r in tw.ROW_OF.items() if r == row][0]
                expected = tw.expected_copy(100.0, RATES[code])
                got = tw.wait_until(lambda: self.program.clipboard() == expected and expected, 5)
                self.assertEqual(got or self.program.clipboard(), expected)
        self.program.shot("keyboard-tab-walk")

    def test_tab_to_refresh_and_return_starts_exactly_one_request(self):
        self.start()
        self.assertEqual(self.server.count(), 1)
        # The refresh's request is held, so a second press meets a disabled
        # button (well within the program's 10 s limit on the held request).
        self.server.control("mode/hold")
        self.keys(*["Tab"] * TABS_TO_REFRESH, "Return")
        self.assertTrue(tw.wait_until(lambda: self.server.count() == 2, 5), "Return on refresh sent no request")
        self.keys("Return", "space", "Return")
        self.program.wait_idle()
        self.assertEqual(self.server.count(), 2, "a press while the fetch runs started another one")
        # A click on the panel hides the focus ring, which the status reading
        # would take for part of the button.
        self.program.click((300, tw.HEIGHT - 6))
        loading = self.program.wait_for_status("loading", name="keyboard-refresh-loading")
        self.assertEqual(tw.status(loading, self.layout), "loading")
        self.server.control("mode/sheet")
        updated = self.program.wait_for_status("updated", name="keyboard-refresh-updated")
        self.assertEqual(tw.status(updated, self.layout), "updated")
        self.assertEqual(self.server.count(), 2)

    def test_caret_keys_keep_the_typed_text_in_the_field(self):
        self.start()
        row = tw.ROW_OF["USD"]
        self.program.click(self.layout.amount_field[row])
        self.keys("ctrl+a", "BackSpace")
        self.program.xdotool("type", "--delay", "60", "12")
        self.keys("Up", "Down", "Left", "Right", "Home")
        self.program.xdotool("type", "--delay", "60", "9")
        self.keys("Down", "End", "Up")
        self.program.xdotool("type", "--delay", "60", "3")
        self.keys("Return")
        # The field held 9123 when the last key landed in it.
        got = self.program.copy_row(row, tw.expected_copy(9123.0, RATES["USD"]))
        self.assertEqual(got, tw.expected_copy(9123.0, RATES["USD"]))

    def test_characters_beyond_the_basic_plane_are_kept_as_typed(self):
        self.start()
        row = tw.ROW_OF["USD"]
        self.program.click(self.layout.amount_field[row])
        self.keys("ctrl+a", "BackSpace")
        typed = "\U00020B9F1\U00029E3D"  # 𠮟1𩸽
        self.program.xdotool("type", "--delay", "60", "--", typed)
        self.program.set_clipboard("sentinel")
        # Select all and copy in the field give back what was typed.
        self.keys("ctrl+a", "ctrl+c")
        got = tw.wait_until(lambda: self.program.clipboard() == typed and typed, 5)
        self.assertEqual(got or self.program.clipboard(), typed)

    def test_million_character_amount_is_kept_and_copies_by_keyboard(self):
        self.start()
        row = tw.ROW_OF["USD"]
        amount = "7" * 1_000_000
        self.program.click(self.layout.amount_field[row])
        self.keys("ctrl+a", "BackSpace")
        self.program.set_clipboard(amount)
        # Every pasted character is in the field: copied back out whole. The
        # program reads the paste before it takes the keys after it; its copy
        # takes the clipboard from our holder, which then ends, so what is
        # read after that is the program's. A million characters make slow
        # frames, hence the long waits.
        self.keys("ctrl+v", "ctrl+a", "ctrl+c")
        self.wait_for_copy()
        self.assertEqual(self.program.clipboard_bytes(), amount.encode(),
                         "the field does not hold the million characters pasted")
        # Tab to the row's copy button and Return: the saturated whole number.
        self.program.set_clipboard("sentinel")
        self.keys("Tab", "Return")
        self.wait_for_copy()
        self.assertEqual(self.program.clipboard(), tw.expected_copy(float(amount), RATES["USD"]))

    def test_keys_sent_in_one_burst_are_all_taken(self):
        """Keys sent without a pause, as a busy display server hands them on:
        several in one millisecond, some taken by a frame of their own and
        the rest behind it. The losses came in some tries only, hence the
        repeats."""
        self.start()
        row = tw.ROW_OF["USD"]
        self.program.click(self.layout.amount_field[row])
        burst = ("key", "--delay", "0")
        with self.subTest("BackSpace four times"):
            fields = []
            for _ in range(6):
                self.keys("ctrl+a", "BackSpace")
                self.program.xdotool("type", "--delay", "60", "123456789")
                self.program.xdotool(*burst, *["BackSpace"] * 4)
                self.program.set_clipboard("sentinel")
                self.keys("ctrl+a", "ctrl+c")
                fields.append(tw.wait_until(lambda: self.program.clipboard() == "12345" and "12345", 5)
                              or self.program.clipboard())
            self.assertEqual(fields, ["12345"] * 6)
        # A short field's frames take the burst a few keys at a time; the
        # million characters' slow frames take it nearly whole.
        for amount in ("123456789", "7" * 1_000_000):
            with self.subTest("select all and copy", characters=len(amount)):
                self.keys("ctrl+a", "BackSpace")
                self.program.set_clipboard(amount)
                self.keys("ctrl+v")
                copies = []
                for _ in range(8):
                    self.program.set_clipboard("sentinel")
                    holder = self.program.clipboard_holder
                    self.program.xdotool(*burst, "ctrl+a", "ctrl+c")
                    # The program has copied once it took the clipboard from our holder.
                    taken = tw.wait_until(lambda: holder.poll() is not None, 10)
                    self.program.drop_clipboard_holder()
                    copies.append("copied" if taken and self.program.clipboard_bytes() == amount.encode() else "lost")
                self.assertEqual(copies, ["copied"] * 8)

    def wait_for_copy(self):
        """Waits until the program has taken the clipboard from our holder."""
        holder = self.program.clipboard_holder
        self.assertTrue(tw.wait_until(lambda: holder.poll() is not None, 60), "the program copied nothing")
        self.program.drop_clipboard_holder()

    def test_ctrl_tab_shows_no_window_list(self):
        self.start()
        away = (300, tw.HEIGHT - 6)
        # What a frame with the pointer on refresh shows when nothing else
        # happened: the picture to compare with.
        self.program.move_to(self.layout.refresh_button)
        expected = self.refresh_drawn("hovered")
        for combination in ("ctrl+Tab", "ctrl+shift+Tab"):
            with self.subTest(keys=combination):
                self.program.move_to(away)
                self.assertIsNotNone(self.refresh_drawn("enabled"), "the hover on refresh never went")
                modifiers, tab = combination.rsplit("+", 1)
                self.program.xdotool("keydown", *modifiers.split("+"))
                self.program.xdotool("key", tab)
                time.sleep(0.3)  # ImGui's list would show 0.15 s after the key
                # A frame drawn after that, with the modifiers still down:
                # the pointer's hover on refresh shows it was painted.
                self.program.move_to(self.layout.refresh_button)
                held = self.refresh_drawn("hovered")
                self.program.xdotool("keyup", *reversed(modifiers.split("+")))
                self.assertIsNotNone(held, f"no frame after {combination} showed the pointer on refresh")
                changed = sum(1 for a, b in zip(expected.rgb, held.rgb) if a != b)
                if changed:
                    held.save(f"keyboard-ctrl-tab-{combination.count('+')}")
                self.assertEqual(changed, 0, f"{combination} changed {changed} bytes of the picture")

    def refresh_drawn(self, state):
        """The window's picture once the refresh button is drawn in `state`,
        or None when it is not within 5 s."""
        def drawn():
            image = self.program.capture()
            return image if tw.refresh_state(image, self.layout) == state else None
        return tw.wait_until(drawn, 5)

if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("xclip",)))
