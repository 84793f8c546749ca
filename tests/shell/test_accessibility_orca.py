"""What Orca, a real screen reader, says about the board.

Run as `test_accessibility_orca.py --probe PATH` under Debian's
/usr/bin/python3, under the display scripts/test provides (Orca insists on
one). On private session and accessibility buses (as in
test_accessibility_atspi.py) it starts the probe (accessibility_probe.cpp)
and Orca, with preferences of its own whose speech server is
silent_speech_server.py: Orca speaks into nothing and logs every utterance
("SPEECH OUTPUT: '...'") in its debug log, which that module makes
line-buffered. The probe then walks the board as Tab does, types a digit,
presses a copy button as Space does and changes the status, and the test
checks what Orca said at each step. Exits 77, the skip status, without a display, Orca,
at-spi2-core or pyatspi.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import test_accessibility_atspi as atspi  # noqa: E402

SKIP = 77
# "SPEECH OUTPUT: 'text'", then the voice's name and its settings when not
# the default voice's.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)?(?:\{[^{}]*\})?\s*$")

# Orca's preferences: the silent speech server and nothing else to drive.
ORCA_SETTINGS = {
    "general": {
        "speechServerFactory": "silent_speech_server",
        "speechServerInfo": None,
        "enableSpeech": True,
        "enableBraille": False,
        "enableBrailleMonitor": False,
        "enableSpeechMonitor": False,
    },
    "profiles": {"default": {"profile": ["Default", "default"]}},
    "pronunciations": {},
    "keybindings": {},
}


class OrcaLog:
    """The utterances in Orca's debug log, read as Orca writes them."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.pending = ""
        self.spoken = []

    def read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8", errors="replace") as f:
            f.seek(self.offset)
            self.pending += f.read()
            self.offset = f.tell()
        *lines, self.pending = self.pending.split("\n")
        for line in lines:
            match = SPOKEN.search(line)
            if match:
                self.spoken.append(match.group(1))

    def wait_for(self, utterance, since, timeout=10.0):
        """Whether Orca said `utterance` after its first `since` utterances."""
        deadline = time.monotonic() + timeout
        while True:
            self.read()
            if utterance in self.spoken[since:]:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


class OrcaTest(unittest.TestCase):
    def setUp(self):
        # Orca allows one instance per user: another test's must end first.
        deadline = time.monotonic() + 120
        while other_orcas() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertEqual(other_orcas(), [], "another Orca runs for this user; Orca allows one")
        self.probe = atspi.Probe(ENV)
        self.addCleanup(self.stop_probe)
        self.assertTrue(self.probe.wait_for_line("active"), "the probe never reached the accessibility bus")
        prefs = os.path.join(WORK, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        shutil.copy(os.path.join(HERE, "silent_speech_server.py"), prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump(ORCA_SETTINGS, f)
        log_path = os.path.join(WORK, "orca-debug.log")
        # English role names, whatever the machine's locale.
        env = dict(ENV, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("LANGUAGE", None)
        self.orca = subprocess.Popen(["orca", "-u", prefs, "--debug-file", log_path], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=atspi.die_with_parent)
        self.addCleanup(self.stop_orca)
        self.log = OrcaLog(log_path)
        # Orca starts by presenting the active window.
        self.assertTrue(self.log.wait_for("Tessavo frame.", 0, timeout=30), self.log.spoken)

    def stop_orca(self):
        # Orca before the buses it talks to, or it hangs on its way out.
        self.orca.terminate()
        try:
            self.orca.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.orca.kill()
            self.orca.wait()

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
    global ENV, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args, rest = parser.parse_known_args()
    atspi.PROBE = args.probe
    missing = atspi.missing_packages()
    if shutil.which("orca") is None:
        missing.append("orca")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    if not os.environ.get("DISPLAY"):
        print("skipped: no display")
        return SKIP

    WORK = tempfile.mkdtemp(prefix="tessavo-orca-")
    ENV = dict(os.environ)
    ENV.pop("AT_SPI_BUS_ADDRESS", None)
    ENV["XDG_RUNTIME_DIR"] = WORK
    daemons = []
    try:
        session, address = atspi.start_session_bus(ENV)
        daemons.append(session)
        ENV["DBUS_SESSION_BUS_ADDRESS"] = address
        daemons.append(atspi.Daemon([atspi.LAUNCHER, "--launch-immediately", "--a11y=1"], ENV,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        from gi.repository import Gio, GLib
        atspi.Gio, atspi.GLib = Gio, GLib
        atspi.BUS_FLAGS = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                           | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        if not atspi.wait_for_bus_name(address, "org.a11y.Bus"):
            print("at-spi-bus-launcher never took org.a11y.Bus")
            return 1
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
        return atspi.exit_status(program.result)
    finally:
        for daemon in reversed(daemons):
            daemon.stop()
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
