"""What Orca, a real screen reader, says about the board.

Run as `test_accessibility_orca.py --probe PATH` under Debian's
/usr/bin/python3, under the display scripts/test provides (Orca insists on
one). On private session and accessibility buses
(tests/window/atspi_session.py) it starts the probe
(accessibility_probe.cpp) and Orca, with preferences of its own whose
speech server is silent_speech_server.py: Orca speaks into nothing and logs
every utterance ("SPEECH OUTPUT: '...'") in its debug log, which that module
makes line-buffered. The probe then walks the board as Tab does, types a digit,
presses a copy button as Space does and changes the status, and the test
checks what Orca said at each step. Exits 77, the skip status, without a display, Orca,
at-spi2-core or pyatspi.
"""

import argparse
import os
import shutil
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.join(os.path.dirname(HERE), "window"))
import atspi_session  # noqa: E402
import test_accessibility_atspi as atspi  # noqa: E402

SKIP = 77
SESSION = None


class OrcaTest(unittest.TestCase):
    def setUp(self):
        self.probe = atspi.Probe(SESSION.environment)
        self.addCleanup(self.stop_probe)
        self.assertTrue(self.probe.wait_until_embedded(), "the registry never listed the probe")
        # Orca starts by presenting the active window.
        orca, self.log = atspi_session.start_orca(SESSION.environment, SESSION.work, "orca-debug.log")
        # Orca before the buses it talks to, or it hangs on its way out.
        self.addCleanup(orca.stop)

    def stop_probe(self):
        self.probe.quit()
        for stream in (self.probe.process.stdin, self.probe.process.stdout, self.probe.process.stderr):
            stream.close()

    def step(self, command, *utterances):
        since = len(self.log.spoken)
        if command:
            self.probe.send(command)
        for utterance in utterances:
            self.assertTrue(self.log.wait_for(utterance, since),
                            f"after {command!r} Orca said {self.log.spoken[since:]}, not {utterance!r}")

    def test_tab_walk_copy_and_status_as_orca_says_them(self):
        # Each control: its name (naming its row), its role and its value; a
        # field is described by its result, which is heard again as it changes.
        self.step("tab", "美元 USD 金額 entry 100.", "美元 USD 換算結果 NT$ 3,185.")
        self.step("type 0", "美元 USD 換算結果 NT$ 31,845")
        self.step("tab", "複製 美元 USD push button.")
        # Space on the copy button: the new caption, with the row it copied.
        self.step("space", "已複製 美元 USD")
        self.assertTrue(self.probe.wait_for_line("clipboard 31845"))
        # The JPY copy button has no amount to copy and is skipped.
        self.step("tab", "日幣 JPY 金額 entry.", "日幣 JPY 換算結果 NT$ --")
        self.step("tab", "歐元 EUR 金額 entry.")
        # The refresh button is described by the status line, and changes of
        # the status are spoken while the focus is there.
        self.step("tab", "重新整理 push button.", "更新時間：2026/12/21 14:05:09.")
        self.step("loading", "載入中…")
        self.step("fail 連線逾時", "載入失敗：連線逾時")
        self.step("loaded", "更新時間：2026/12/21 14:05:09")
        self.step("backtab", "歐元 EUR 金額 entry.")


def main():
    global SESSION
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args, rest = parser.parse_known_args()
    atspi.PROBE = args.probe
    missing = atspi_session.missing_packages()
    if shutil.which("orca") is None:
        missing.append("orca")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    if not os.environ.get("DISPLAY"):
        print("skipped: no display")
        return SKIP
    SESSION = atspi_session.AccessibilitySession()
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
        return atspi.exit_status(program.result)
    finally:
        SESSION.close()


if __name__ == "__main__":
    sys.exit(main())
