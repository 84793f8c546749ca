#!/usr/bin/python3
"""What the accessibility bridge costs the real program, on the current DISPLAY.

    /usr/bin/python3 bench/screen_reader_figures.py BUILD [--baseline OTHER] [--repetitions 9] [--spell 5]

BUILD is a build tree configured with the tests (tests/tessavo_loopback, its
test-pki/); OTHER, if given, one of the program before it had an
accessibility bridge (on the same port, it needs the same test-pki/), which
runs first in each round with no session bus. Debian's /usr/bin/python3 is needed for pyatspi.
The program is started, rounds interleaved, under four buses:

  no session bus         DBUS_SESSION_BUS_ADDRESS names a socket nobody listens on
  no accessibility bus   a session bus that provides no org.a11y.Bus
  accessibility bus      a session bus with at-spi-bus-launcher and the registry
  screen reader          the same, with a pyatspi client in this process
                         listening to every event Orca asks for

and, with --orca, Orca itself (tests/shell's silent speech server) attached
to one more run. For each the figures are: exec to the first painted frame (the panel
fill at pixel (3, 3)), the median of the rounds; and the program's CPU time
(utime + stime of all threads, /proc/PID/stat) over --spell seconds without
input, from 1 s after the rates show. Prints a table; asserts nothing.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "window"))
import atspi_session  # noqa: E402
import tessavo_window as tw  # noqa: E402

BARE_SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow own="*"/></policy>
</busconfig>
"""

# The event types Orca registers for.
SCREEN_READER_EVENTS = ("object:", "window:", "focus:")


def sheet_server_for(build, running=()):
    """The program of `build` and a sheet server on the port it fetches from
    (one of `running` when it is on that port already)."""
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    port = int([line.split("=", 1)[1] for line in cache.splitlines()
                if line.startswith("TESSAVO_TEST_RATE_PORT:")][0])
    server = next((each for each in running if each.port == port), None)
    server = server or tw.SheetServer(port, os.path.join(build, "test-pki"))
    return os.path.join(build, "tests", "tessavo_loopback"), server


def one_run(binary, environment, spell):
    """(ms from exec to the first painted frame, CPU ms over the idle spell)."""
    with tw.Program(binary=binary, environment=environment) as program:
        first = program.wait_for_panel()
        if first is None:
            raise RuntimeError("the program never painted")
        # The rates: the status line's text is drawn once the sheet is in,
        # and the loop stops polling.
        time.sleep(1.0)
        program.wait_idle()
        time.sleep(1.0)
        before = tw.cpu_ms(program.process.pid)
        time.sleep(spell)
        idle = tw.cpu_ms(program.process.pid) - before
        return first * 1000.0, idle


def orca_run(binary, session, spell):
    """One run with Orca reading the program, as ([first frame ms], [idle CPU ms])."""
    with tw.Program(binary=binary, environment=session.environment) as program:
        first = program.wait_for_panel()
        program.focus()
        orca, _ = atspi_session.start_orca(session.environment, session.work, "orca.log")
        try:
            time.sleep(1.0)
            program.wait_idle()
            time.sleep(1.0)
            before = tw.cpu_ms(program.process.pid)
            time.sleep(spell)
            return [first * 1000.0], [tw.cpu_ms(program.process.pid) - before]
        finally:
            orca.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--baseline")
    parser.add_argument("--orca", action="store_true")
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--spell", type=float, default=5.0)
    options = parser.parse_args()
    binary, server = sheet_server_for(options.build)
    servers = [server]
    baseline = None
    if options.baseline:
        baseline, other = sheet_server_for(options.baseline, servers)
        if other not in servers:
            servers.append(other)
    work = tempfile.mkdtemp(prefix="tessavo-a11y-bench-")
    processes = []
    session = atspi_session.AccessibilitySession()
    try:
        no_bus = dict(session.environment, DBUS_SESSION_BUS_ADDRESS=f"unix:path={work}/nobody")
        config = os.path.join(work, "bare.conf")
        with open(config, "w") as f:
            f.write(BARE_SESSION_CONFIG.format(dir=work))
        bare = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        processes.append(bare)
        no_a11y = dict(session.environment, DBUS_SESSION_BUS_ADDRESS=bare.stdout.readline().strip())
        pyatspi = atspi_session.load_pyatspi()
        events = []
        conditions = [("no session bus", no_bus, False, binary), ("no accessibility bus", no_a11y, False, binary),
                      ("accessibility bus", session.environment, False, binary),
                      ("screen reader listening", session.environment, True, binary)]
        if baseline:
            conditions.insert(0, ("before the bridge, no session bus", no_bus, False, baseline))
        results = {name: ([], []) for name, _, _, _ in conditions}
        for _ in range(options.repetitions):
            for name, env, listening, program in conditions:
                if listening:
                    pyatspi.Registry.registerEventListener(events.append, *SCREEN_READER_EVENTS)
                first, idle = one_run(program, env, options.spell)
                if listening:
                    atspi_session.pump(lambda: False, 0.2)
                    pyatspi.Registry.deregisterEventListener(events.append, *SCREEN_READER_EVENTS)
                results[name][0].append(first)
                results[name][1].append(idle)
        if options.orca:
            results["Orca attached (one run)"] = orca_run(binary, session, options.spell)
            conditions.append(("Orca attached (one run)", None, None, None))
        print(f"{options.repetitions} rounds, idle spell {options.spell} s; events heard while listening: "
              f"{len(events)}")
        print("| Bus | exec to first frame, median (min–max) | idle CPU over the spell, max |")
        print("|---|---:|---:|")
        for name, _, _, _ in conditions:
            firsts, idles = results[name]
            print(f"| {name} | {statistics.median(firsts):.1f} ms ({min(firsts):.1f}–{max(firsts):.1f}) "
                  f"| {max(idles):.0f} ms |")
    finally:
        for process in processes:
            process.terminate()
            process.wait()
            process.stdout.close()
        session.close()
        for each in servers:
            each.stop()


if __name__ == "__main__":
    sys.exit(main())
