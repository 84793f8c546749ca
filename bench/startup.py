#!/usr/bin/env python3
"""Start-up time: from exec to the first painted frame, for the program and
for a bare GLFW window painted once (bench/bare_window), side by side.

    bench/startup.py --program BUILD/tests/tessavo_loopback --bare BUILD/bench/bare_window

The first frame is detected by polling the window's own pixels through Xlib
until the panel fill (245, 246, 250) appears; both programs paint it. The two
are started alternately, several times, and the median is reported. Prints a
table; asserts nothing. Use the loopback build so that the program's fetch
stays on 127.0.0.1.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
import xlib  # noqa: E402

PANEL_FILL = (245, 246, 250)


def time_to_first_frame(display, path, timeout=30.0):
    """Seconds from exec to the panel fill showing in the program's window."""
    started = time.monotonic()
    process = subprocess.Popen([path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = started + timeout
        window = None
        while time.monotonic() < deadline:
            if window is None:
                windows = display.windows_of_process(process.pid)
                window = windows[0] if windows else None
            if window is not None and display.pixel(window, 3, 3) == PANEL_FILL:
                elapsed = time.monotonic() - started
                display.send_wm_delete(window)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    pass
                return elapsed
            time.sleep(0.001)
        raise RuntimeError(f"{path} painted no frame within {timeout:g} s")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the program (its loopback build)")
    parser.add_argument("--bare", required=True, help="bench/bare_window")
    parser.add_argument("--repetitions", type=int, default=7)
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is unset: nothing to measure", file=sys.stderr)
        return 2

    programs = (("bare_window", os.path.abspath(options.bare)), ("tessavo", os.path.abspath(options.program)))
    samples = {name: [] for name, _ in programs}
    with xlib.Display() as display:
        for _ in range(options.repetitions):
            for name, path in programs:
                samples[name].append(time_to_first_frame(display, path))

    print(f"Exec to first painted frame on {os.environ['DISPLAY']}, {options.repetitions} runs each (ms)")
    print(f"{'':<12} {'median':>8} {'min':>8} {'max':>8}")
    for name, _ in programs:
        values = [s * 1000 for s in samples[name]]
        print(f"{name:<12} {statistics.median(values):>8.1f} {min(values):>8.1f} {max(values):>8.1f}")
    difference = (statistics.median(samples["tessavo"]) - statistics.median(samples["bare_window"])) * 1000
    print(f"{'difference':<12} {difference:>8.1f}   (medians)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
