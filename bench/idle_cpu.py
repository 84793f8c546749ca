#!/usr/bin/env python3
"""What an untouched window costs: CPU time and memory of the program against
a bare GLFW window painted once (bench/bare_window), under the current DISPLAY.

    bench/idle_cpu.py --program BUILD/tests/tessavo_loopback --bare BUILD/bench/bare_window

Each program is started, found by its window, left alone until it has
settled, and then watched for a spell without input: CPU time (utime + stime
from /proc/PID/stat) over that spell, and VmRSS / VmHWM at its end. The goal
is 0 ms of CPU while idle and a resident size within 15 MB of the bare
window. Prints a table; asserts nothing. Use the loopback build so that the
program's fetch stays on 127.0.0.1 (nothing listens there; it fails fast).
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
import xlib  # noqa: E402

TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as stat:
        # The command name may hold spaces; the fields after it are fixed.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS_PER_SECOND


def memory_kb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["VmHWM"]


def wait_for_window(display, pid, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        windows = display.windows_of_process(pid)
        if windows:
            return windows[0]
        time.sleep(0.02)
    raise RuntimeError(f"no window of process {pid} appeared")


def measure(path, settle, spell):
    process = subprocess.Popen([path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with xlib.Display() as display:
            window = wait_for_window(display, process.pid)
            time.sleep(settle)
            before = cpu_ms(process.pid)
            time.sleep(spell)
            after = cpu_ms(process.pid)
            rss, hwm = memory_kb(process.pid)
            display.send_wm_delete(window)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
        return after - before, rss, hwm
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the program (its loopback build)")
    parser.add_argument("--bare", required=True, help="bench/bare_window")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after the window appears")
    parser.add_argument("--spell", type=float, default=10.0, help="seconds watched without input")
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is unset: nothing to measure", file=sys.stderr)
        return 2

    rows = []
    for name, path in (("bare_window", options.bare), ("tessavo", options.program)):
        cpu, rss, hwm = measure(os.path.abspath(path), options.settle, options.spell)
        rows.append((name, cpu, rss, hwm))
    bare, program = rows
    rows.append(("difference", program[1] - bare[1], program[2] - bare[2], program[3] - bare[3]))

    print(f"Idle window on {os.environ['DISPLAY']}: CPU over {options.spell:g} s after {options.settle:g} s "
          f"of settling (clock tick {1000 / TICKS_PER_SECOND:g} ms)")
    print(f"{'':<12} {'CPU ms':>8} {'VmRSS MB':>9} {'VmHWM MB':>9}")
    for name, cpu, rss, hwm in rows:
        print(f"{name:<12} {cpu:>8.0f} {rss / 1024:>9.1f} {hwm / 1024:>9.1f}")
    print("goal: tessavo 0 ms CPU while idle; VmRSS within 15 MB of bare_window")
    return 0


if __name__ == "__main__":
    sys.exit(main())
