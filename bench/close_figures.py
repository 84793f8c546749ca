#!/usr/bin/env python3
"""How long the real program takes to end after a window manager's close, on
the current DISPLAY, in the states where something could hold the close:

    python3 bench/close_figures.py BUILD [--repetitions 9]

BUILD is a build tree configured with the tests (tests/tessavo_loopback, its
test-pki/). The states:

  idle              the rates shown, nothing pending
  fetch held        the first request held by the sheet server, unanswered
  portal question   a desktop portal that never answers the theme question,
                    closed while the question is out (needs dbus-daemon and a
                    Python with the dbus and gi modules)
  silent bus        a session bus that takes the connection and never says
                    a word, closed once the program has connected (the
                    accessibility bridge and the theme watcher each allow it
                    a while to answer)

For each, the median and the largest time from the close request to the
process's end over the rounds, beside the 300 ms a close may take. The window
tests only check that these closes end; the figure is this script's, so run
it where the machine is quiet. Prints a table; asserts nothing.
"""

import argparse
import contextlib
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "window"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "shell"))
import tessavo_window as tw  # noqa: E402
import test_accessibility_atspi as atspi  # noqa: E402
import test_desktop_theme as theme  # noqa: E402

CLOSE_LIMIT_MS = 300


def cached(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        return next(line.split("=", 1)[1].strip() for line in cache if line.startswith(name + ":"))


def timed_close(program):
    """Milliseconds from the close request to the end of the process."""
    started = time.monotonic()
    program.request_close()
    program.process.wait(timeout=30)
    return (time.monotonic() - started) * 1000


def close_idle(binary, server_of):
    with server_of() as server, tw.Program(binary=binary) as program:
        if program.wait_for_panel() is None or not tw.wait_until(lambda: server.count() == 1, 10):
            raise RuntimeError("the board never fetched")
        program.wait_idle()
        return timed_close(program)


def close_fetch_held(binary, server_of):
    with server_of("--mode", "hold") as server, tw.Program(binary=binary) as program:
        if program.wait_for_panel() is None or not tw.wait_until(lambda: server.count() == 1, 10):
            raise RuntimeError("the first fetch never reached the server")
        return timed_close(program)


def close_portal_question(binary, server_of):
    with server_of(), theme.private_bus() as address, \
            theme.stand_in_portal(address, "never") as portal, \
            tw.Program(binary=binary, environment=theme.program_environment(address)) as program:
        if program.wait_for_panel() is None or portal.stdout.readline().strip() != "called ReadOne":
            raise RuntimeError("the program never asked the portal")
        return timed_close(program)


def close_silent_bus(binary, server_of):
    with server_of(), tempfile.TemporaryDirectory() as work:
        atspi.WORK = work
        with atspi.SilentBus("silent-session") as silent, \
                tw.Program(binary=binary, environment=theme.program_environment(silent.address)) as program:
            if program.wait_for_panel() is None or not tw.wait_until(lambda: silent.held, 10):
                raise RuntimeError("the program never connected to the session bus")
            return timed_close(program)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repetitions", type=int, default=9)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    binary = os.path.join(build, "tests", "tessavo_loopback")
    port, pki = int(cached(build, "TESSAVO_TEST_RATE_PORT")), os.path.join(build, "test-pki")

    @contextlib.contextmanager
    def server_of(*flags):
        server = tw.SheetServer(port, pki, *flags)
        try:
            yield server
        finally:
            server.stop()

    states = [("idle", close_idle), ("fetch held", close_fetch_held), ("silent bus", close_silent_bus)]
    theme.PORTAL_PYTHON = theme.python_with_dbus()
    if theme.PORTAL_PYTHON is not None:
        states.append(("portal question", close_portal_question))
    else:
        print("no Python with the dbus and gi modules: the portal state is left out")
    figures = {name: [] for name, _ in states}
    # Rounds interleave the states, so that a passing disturbance of the
    # machine spreads over all of them.
    for _ in range(options.repetitions):
        for name, close in states:
            figures[name].append(close(binary, server_of))
    print(f"{'state':<18}{'median ms':>10}{'largest ms':>12}  over {CLOSE_LIMIT_MS} ms")
    for name, values in figures.items():
        over = sum(1 for value in values if value > CLOSE_LIMIT_MS)
        print(f"{name:<18}{statistics.median(values):>10.0f}{max(values):>12.0f}  {over} of {len(values)}")


if __name__ == "__main__":
    main()
