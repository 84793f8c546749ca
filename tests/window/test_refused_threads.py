"""Each thread the program asks for, refused in turn, as a system out of
threads refuses it: only the fetch thread's refusal ends the program, with
"failed to spawn thread" and the system's description on standard error and
exit status 1. Every other refusal leaves a working board that closes with
status 0, the theme watcher's drawing the dark theme where the desktop asks
for light.

Run as `test_refused_threads.py --binary PATH --probe PATH` under the display
scripts/test provides, with TESSAVO_REFUSE_THREAD_SHIM naming the shim
library (tests/support/refuse_thread.cpp) and TESSAVO_REQUEST_PROBE the
request probe. The shim, preloaded into the program, makes the N-th
pthread_create fail with EAGAIN and logs who asked for each thread. A run
that refuses nothing counts them; then run N refuses the N-th, for each N.
The threads the program starts itself must all pass; the shim counts the
threads Mesa starts too (llvmpipe's rasterizers and queues), which are
Mesa's to handle: their runs must not end in a signal, and a board that
comes up must work, but llvmpipe is known to wait for ever for a
rasterizer it was refused, and such a run is given up after a while. The
desktop is a stand-in portal answering light on a private session bus (see
test_desktop_theme.py). Exits 77, the skip status, without a display,
dbus-daemon or a Python with the dbus and gi modules.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402
import test_desktop_theme as theme  # noqa: E402

SPAWN_FAILURE = b"failed to spawn thread: Resource temporarily unavailable\n"


def shim_environment(base, refuse_at, log):
    return dict(base, LD_PRELOAD=os.environ["TESSAVO_REFUSE_THREAD_SHIM"], REFUSE_THREAD_AT=str(refuse_at),
                THREAD_LOG=log)


def thread_calls(log):
    """The shim's log: one (state, object) per thread asked for, in order."""
    try:
        with open(log) as lines:
            return [tuple(line.split()[1:3]) for line in lines]
    except FileNotFoundError:
        return []


def loaded_or_ended(board, timeout):
    """Waits until the board shows the loaded rates or the process ends;
    returns the last picture, or None when the process ended or the rates
    never showed."""
    def settled():
        if not board.alive():
            return True
        return board.find_window() is not None and board.painted() and board.status() == "updated"

    if not tw.wait_until(settled, timeout) or not board.alive():
        return None
    time.sleep(0.3)  # a theme answer, had one come, is drawn by now
    return board.shot("refused-thread")


class RefusedThreadTest(unittest.TestCase):
    def run_refusing(self, refuse_at, environment, layout, patience):
        """One run with the `refuse_at`-th thread refused, given `patience`
        seconds to show the rates; returns (what it came to, the shim's log)."""
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "threads")
            board = tw.Board(layout, environment=shim_environment(environment, refuse_at, log))
            try:
                image = loaded_or_ended(board, patience)
                hung = image is None and board.alive()
                status = board.close(timeout=10) if image is not None else None
            finally:
                stderr = board.stop()
            code = board.process.returncode
            calls = thread_calls(log)
        if hung:
            return "hung", calls
        self.assertGreaterEqual(code, 0, f"killed by signal {-code}; stderr {stderr!r}")
        if image is None:
            self.assertEqual((code, stderr), (1, SPAWN_FAILURE), "ended without the board")
            return "fetch refused", calls
        self.assertEqual(status, 0, f"stderr {stderr!r}")
        self.assertEqual(stderr, b"")
        return theme.theme_of(image), calls

    def test_only_a_refused_fetch_thread_ends_the_program(self):
        layout = tw.Layout()
        program = os.path.basename(tw.BINARY)
        server = tw.SheetServer.from_environment()
        ours, theirs = [], []
        try:
            with theme.private_bus() as address, theme.stand_in_portal(address, "light"):
                environment = theme.program_environment(address)
                outcome, control = self.run_refusing(0, environment, layout, patience=20)
                self.assertEqual(outcome, "light", "the run that refused nothing")
                refuse_at = 1
                while refuse_at <= len(control):
                    with self.subTest(refuse_at=refuse_at):
                        # A library's thread is given only a while: Mesa's
                        # llvmpipe waits for ever for a rasterizer thread it
                        # was refused, which is Mesa's to mend.
                        mine = control[refuse_at - 1][1] == program
                        outcome, calls = self.run_refusing(refuse_at, environment, layout, patience=20 if mine else 3)
                        # The threads before the refused one are the same in every run.
                        self.assertGreaterEqual(len(calls), refuse_at, calls)
                        self.assertEqual(calls[refuse_at - 1], ("refused", control[refuse_at - 1][1]))
                        (ours if mine else theirs).append((refuse_at, control[refuse_at - 1][1], outcome))
                    refuse_at += 1
        finally:
            server.stop()
        print("threads refused in turn:", "; ".join(f"{n} {owner}: {outcome}" for n, owner, outcome in ours + theirs))
        # The font worker, the theme watcher and the fetch at least.
        outcomes = [outcome for _, _, outcome in ours]
        self.assertGreaterEqual(len(outcomes), 3, ours)
        self.assertEqual(outcomes.count("fetch refused"), 1, ours)
        self.assertEqual(outcomes.count("dark"), 1, ours)
        self.assertEqual(outcomes.count("light"), len(outcomes) - 2, ours)
        self.assertTrue(all(outcome in ("light", "hung") for _, _, outcome in theirs), theirs)

    def test_a_refused_resolver_thread_is_a_failed_fetch(self):
        # curl resolves a host name on a thread of its own; an address or
        # "localhost" needs none, so the name here is one that resolves nowhere.
        # The probe runs in a network namespace of its own: should the thread
        # not be refused, the lookup still cannot leave the machine.
        if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
            self.skipTest("unshare -n is not allowed here; the lookup would leave the machine")
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "threads")
            url = "https://refused-resolver.invalid:1" + tw.SHEET_PATH
            result = subprocess.run(["unshare", "-n", os.environ["TESSAVO_REQUEST_PROBE"], url],
                                    env=shim_environment(os.environ, 1, log), capture_output=True, timeout=30)
            self.assertEqual(thread_calls(log), [("refused", "libcurl.so.4")])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(f"error {url}: Dns Failed: ".encode()), result.stdout)


if __name__ == "__main__":
    theme.PORTAL_PYTHON = theme.python_with_dbus()
    if theme.PORTAL_PYTHON is None:
        print("no Python with the dbus and gi modules: skipping the refused-thread tests")
        sys.exit(77)
    sys.exit(tw.run_main(__name__, tools=("dbus-daemon",)))
