"""The real window under faults: a close during a held fetch, a server that
stalls, fails and serves again, and a burst of random typing and pasting.

Run as `test_faults_window.py --binary PATH --probe PATH` (see
test_board_window.py). The burst's random generator is seeded from
TESSAVO_BURST_SEED when set (CTest sets a fixed one), else from the clock; the
seed is printed so that a failing burst can be repeated.
"""

import contextlib
import os
import random
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402

RATES = tw.FIXTURE_RATES
ROW = tw.ROW_OF

# Keys that keep the keyboard inside the active amount field. Tab, Up, Down,
# Page Up and Page Down are left out: with keyboard navigation on they move the
# focus to other widgets, where typing would rightly change other rows.
CONTROL_KEYS = [
    "BackSpace", "Delete", "Left", "Right", "Home", "End", "Insert", "F2",
    "shift+Left", "shift+Right", "shift+Home", "shift+End", "ctrl+Left", "ctrl+Right",
    "ctrl+a", "ctrl+z", "ctrl+y", "ctrl+shift+z", "ctrl+x", "ctrl+c", "ctrl+BackSpace", "ctrl+Delete",
]
# These end the edit; the burst clicks the field again right after them.
EDIT_ENDING_KEYS = ["Return", "Escape"]
CHARACTERS = ("0123456789" * 3 + ",.+-eE " + "abcxyzINFnan" + "\u00a0\u3000\u2009\u200b"
              + "中文金額日幣歐元１２３٣" + "éßøÅ" + "→…€$" + "\u0301\u202e")
PASTE_PIECES = [
    "1,234,567", "-0.5", "1e308", "1e309", "-inf", "nan", "9" * 400, "0." + "0" * 300 + "1",
    "中文字串", "😀🚀", "line\nbreak", "tab\there", "\u202eRTL", "１２３", " 4 5 6 ", "x" * 50,
]


def random_paste(rng, very_long):
    """Clipboard bytes for one paste: pieces of numbers, Unicode, control
    characters and now and then a byte sequence that is not UTF-8."""
    parts = [rng.choice(PASTE_PIECES) for _ in range(rng.randint(1, 12))]
    data = "".join(parts).encode("utf-8")
    if rng.random() < 0.2:
        data += bytes([0xFF, 0xC3, 0x28, 0x80])
    if very_long:
        data = (data or b"1") * (100_000 // max(len(data), 1) + 1)
    return data


def burst_plan(rng, count):
    """`count` actions, each ("keys", [keysym]), ("end", key) or ("paste", bytes)."""
    plan = []
    long_paste_at = rng.randrange(count)
    for i in range(count):
        roll = rng.random()
        if i == long_paste_at or roll < 0.05:
            plan.append(("paste", random_paste(rng, very_long=(i == long_paste_at))))
        elif roll < 0.07:
            plan.append(("end", rng.choice(EDIT_ENDING_KEYS)))
        elif roll < 0.35:
            plan.append(("keys", [rng.choice(CONTROL_KEYS)]))
        else:
            plan.append(("keys", ["U%04X" % ord(rng.choice(CHARACTERS))]))
    return plan


class FaultsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.layout = tw.Layout()

    def session(self, *server_flags):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        return stack.enter_context(tw.board_session(self.layout, *server_flags))

    def assert_copies(self, program, code, amount, timeout=5):
        expected = tw.expected_copy(amount, RATES[code])
        self.assertEqual(program.copy_row(ROW[code], expected, timeout), expected,
                         f"copy on the {code} row")

    def test_close_while_the_server_holds_the_fetch_exits_0_without_waiting(self):
        server, program = self.session("--mode", "hold")
        self.assertTrue(tw.wait_until(lambda: server.count() == 1, 10), "the first fetch never reached the server")
        self.assertEqual(tw.status(program.shot("faults-close-while-held"), self.layout), "loading")

        # A guard in case the program never ends; the blocking wait itself
        # returns the moment the process is reaped.
        guard = threading.Timer(10, program.process.kill)
        guard.start()
        try:
            started = time.monotonic()
            program.request_close()
            status = program.process.wait()
            elapsed = time.monotonic() - started
        finally:
            guard.cancel()
        print(f"\nclose request to exit while the fetch was held: {elapsed * 1000:.0f} ms", file=sys.stderr)
        self.assertEqual(status, 0)
        # Waiting for the held fetch would take its 10 s limit; the close's
        # own figure is bench/close_figures.py's.
        self.assertLess(elapsed, 5.0, f"the program took {elapsed:.2f} s to end: it waited for the fetch")
        self.assertEqual(program.process.stderr.read(), b"")

    def test_close_while_the_first_request_loads_its_library_exits_0(self):
        # The first fetch loads the HTTP library on its thread right after the
        # window appears; closes at a few points around that load and the
        # handshake after it all end the program cleanly.
        server = tw.SheetServer.from_environment()
        self.addCleanup(server.stop)
        for delay_ms in (0, 0, 2, 5, 10, 15, 20, 30):
            with self.subTest(delay_ms=delay_ms), tw.Program() as program:
                program.wait_for_window()
                time.sleep(delay_ms / 1000)
                program.request_close()
                try:
                    status = program.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    status = None
                self.assertEqual(status, 0)
                self.assertEqual(program.process.stderr.read(), b"")

    def test_window_stays_responsive_while_a_fetch_stalls_then_fails_then_serves(self):
        server, program = self.session()
        program.wait_for_status("updated", name="faults-sequence-loaded")
        amounts = {"USD": ("250", 250.0), "JPY": ("1,000", 1000.0), "EUR": ("100", 100.0)}
        program.replace_amount(ROW["USD"], amounts["USD"][0])
        program.replace_amount(ROW["JPY"], amounts["JPY"][0])

        # Stall: the server holds the refresh's request.
        server.control("mode/hold")
        program.click(self.layout.refresh_button)
        self.assertTrue(tw.wait_until(lambda: server.count() == 2, 10), "the refresh never reached the server")
        stalled = program.wait_for_status("loading", name="faults-stalled")
        self.assertEqual(tw.status(stalled, self.layout), "loading")
        self.assert_copies(program, "USD", amounts["USD"][1])
        amounts["EUR"] = ("3.5", 3.5)
        program.replace_amount(ROW["EUR"], amounts["EUR"][0])
        for _ in range(3):
            program.click(self.layout.refresh_button)
        # The copy comes after the clicks, so they have been handled by then.
        self.assert_copies(program, "EUR", amounts["EUR"][1])
        self.assertEqual(server.count(), 2, "a click on the disabled refresh button started another fetch")
        self.assertEqual(tw.status(program.shot("faults-stalled-after-clicks"), self.layout), "loading")

        # Fail: the held request is answered with 503.
        server.control("mode/status503")
        failed = program.wait_for_status("error", name="faults-stall-failed")
        self.assertEqual(tw.status(failed, self.layout), "error")
        for code, (_, amount) in amounts.items():
            with self.subTest(after="failure", code=code):
                self.assert_copies(program, code, amount)

        # Serve: a refresh now succeeds.
        server.control("mode/sheet")
        program.click(self.layout.refresh_button)
        served = program.wait_for_status("updated", name="faults-served-again")
        self.assertEqual(tw.status(served, self.layout), "updated")
        self.assertEqual(server.count(), 3)
        for code, (_, amount) in amounts.items():
            with self.subTest(after="success", code=code):
                self.assert_copies(program, code, amount)
        self.assertTrue(program.alive())

    def test_burst_of_random_keys_and_pastes_leaves_the_other_rows_untouched(self):
        seed = int(os.environ.get("TESSAVO_BURST_SEED") or time.time_ns() % 2**32)
        print(f"\nburst seed {seed} (TESSAVO_BURST_SEED={seed} repeats it)", file=sys.stderr)
        rng = random.Random(seed)
        target_code = rng.choice(list(ROW))
        target = ROW[target_code]
        plan = burst_plan(rng, 500)

        server, program = self.session()
        program.wait_for_status("updated", name="faults-burst-loaded")
        field = [str(v) for v in self.layout.amount_field[target]]
        program.click(self.layout.amount_field[target])
        keys = []
        pastes_as_planned = 0

        def flush():
            if keys:
                program.xdotool("key", "--delay", "3", *keys)
                keys.clear()

        for kind, what in plan:
            if kind == "keys":
                keys.extend(what)
            elif kind == "end":
                keys.append(what)
                flush()
                # The click would overtake keys a slow program still holds:
                # the edit's end would then come after it, and the next keys
                # would move the keyboard focus out of the field.
                program.wait_idle()
                program.xdotool("mousemove", "--window", str(program.window), *field, "click", "1")
            else:
                flush()
                # A ctrl+c or ctrl+x still queued in the program may take the
                # clipboard back; the paste then brings that text instead.
                pastes_as_planned += program.set_clipboard(what, required=False)
                program.xdotool("key", "ctrl+v")
            self.assertTrue(program.alive(), f"the program ended during the burst (seed {seed})")
        flush()
        program.shot("faults-after-burst")
        pastes = sum(1 for kind, _ in plan if kind == "paste")
        print(f"burst: {len(plan)} actions into the {target_code} field, {pastes} pastes "
              f"({pastes_as_planned} with the planned clipboard)", file=sys.stderr)

        # Whatever the target row holds now, the other rows still hold 100.
        for code, row in ROW.items():
            if row != target:
                with self.subTest(code=code):
                    self.assert_copies(program, code, 100.0, timeout=20)
        # And the target field still takes a plain amount.
        program.replace_amount(target, "42")
        self.assert_copies(program, target_code, 42.0, timeout=20)
        self.assertTrue(program.alive(), f"the program ended after the burst (seed {seed})")
        self.assertEqual(server.count(), 1)


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("xclip",)))
