"""What Orca, a real screen reader, says about the real program as the
keyboard walks it.

Run as `test_orca_window.py --binary PATH --probe PATH` under Debian's
/usr/bin/python3, under the test display. On a private session and
accessibility bus (atspi_session.py) it starts the tests' build of the
program, which loads the fixture sheet, and Orca with preferences of its own
whose speech server speaks nothing (tests/shell/silent_speech_server.py):
Orca logs each utterance ("SPEECH OUTPUT: '...'") in its debug log, which
that module makes line-buffered. xdotool then presses Tab, types an amount
and presses Space and Return in the window as a user would, once through
the board, and the test checks what Orca said at each step. Exits 77, the
skip status, without a display, xdotool, xclip, Orca, at-spi2-core or
pyatspi.
"""

import contextlib
import os
import re
import shutil
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import atspi_session  # noqa: E402
import tessavo_window as tw  # noqa: E402

RATES = tw.FIXTURE_RATES
SESSION = None
UPDATED = r"更新時間：\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"


class OrcaWindowTest(unittest.TestCase):
    """One pass through the board as a user of Orca makes it; what Orca says
    of each behaviour in detail is the probe's test's
    (tests/shell/test_accessibility_orca.py)."""

    @classmethod
    def setUpClass(cls):
        cls.layout = tw.Layout()

    def setUp(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.server = tw.SheetServer.from_environment()
        stack.callback(self.server.stop)
        self.program = stack.enter_context(tw.Board(self.layout, environment=SESSION.environment))
        self.program.start_painted()
        self.program.wait_for_status("updated", name="orca-loaded")
        self.program.move_to((300, tw.HEIGHT - 6))
        # Orca starts by presenting the active window.
        orca, self.log = atspi_session.start_orca(SESSION.environment, SESSION.work, "orca.log")
        # Orca goes before the program and the buses, or it hangs on its way out.
        self.addCleanup(orca.stop)

    def key(self, name, *utterances, typed=False):
        """Presses `name` in the window (types it, if `typed`) and checks that
        Orca then says each of `utterances` (regular expressions, matched in
        full)."""
        self.log.read()
        since = len(self.log.spoken)
        if typed:
            self.program.xdotool("type", "--delay", "80", name)
        else:
            self.program.xdotool("key", name)
        for utterance in utterances:
            self.assertIsNotNone(self.log.wait_for_match(utterance, since),
                                 f"after {name} Orca said {self.log.spoken[since:]}, not {utterance!r}")

    def test_a_keyboard_walk_with_an_amount_a_copy_and_a_refresh_as_orca_says_it(self):
        # Each control as Orca presents it: its name, naming its row, its role
        # and its value; a field also with the result that describes it.
        self.key("Tab", re.escape("美元 USD 金額 entry 100."), re.escape("美元 USD 換算結果 NT$ 3,242") + r"\.?")
        # Typing, the listener hears what 250 dollars cost.
        self.key("250", re.escape("美元 USD 換算結果 NT$ 8,106") + r"\.?", typed=True)
        self.key("Tab", re.escape("複製 美元 USD push button."))
        # Space on the copy button: the number goes to the clipboard and the
        # new caption, with its row, is spoken.
        self.program.set_clipboard("sentinel")
        self.key("space", re.escape("已複製 美元 USD"))
        expected = tw.expected_copy(250.0, RATES["USD"])
        self.assertEqual(tw.wait_until(lambda: self.program.clipboard() == expected, 5) and expected,
                         self.program.clipboard())
        self.key("Tab", re.escape("日幣 JPY 金額 entry 100."), re.escape("日幣 JPY 換算結果 NT$ 21") + r"\.?")
        self.key("Tab", re.escape("複製 日幣 JPY push button."))
        self.key("Tab", re.escape("歐元 EUR 金額 entry 100."), re.escape("歐元 EUR 換算結果 NT$ 3,512") + r"\.?")
        self.key("Tab", re.escape("複製 歐元 EUR push button."))
        # The refresh button comes with the status line that describes it.
        self.key("Tab", re.escape("重新整理 push button."), UPDATED + r"\.?")
        # A refresh that fails: the status line is spoken as it changes.
        self.server.control("mode/hold")
        self.key("Return", re.escape("載入中…"))
        self.server.control("mode/status503")
        self.assertIsNotNone(self.log.wait_for_match(r"載入失敗：.+", 0, timeout=15), self.log.spoken)
        self.key("shift+Tab", re.escape("複製 歐元 EUR push button."))


def main():
    global SESSION
    missing = atspi_session.missing_packages()
    if shutil.which("orca") is None:
        missing.append("orca")
    if missing and os.environ.get("DISPLAY"):
        print("skipped: missing " + ", ".join(missing))
        return 77
    if not os.environ.get("DISPLAY"):
        return tw.run_main(__name__, tools=("xclip",))
    SESSION = atspi_session.AccessibilitySession()
    try:
        return tw.run_main(__name__, tools=("xclip",))
    finally:
        SESSION.close()


if __name__ == "__main__":
    sys.exit(main())
