#!/usr/bin/env python3
"""The first frame as a native Wayland client against the same build under
Xwayland, in one weston session at one scale:

    python3 bench/wayland_start.py --trace-build TRACE [--trace-build TRACE2] [--rounds 15] [--scale 2]

TRACE is a build tree configured with the tests and -DTESSAVO_STARTUP_TRACE=ON
(bench/run_all.sh makes one as BUILD-startup-trace), whose program writes
"startup <mark> <ns>" lines on the steady clock. Needs an X display (DISPLAY)
for weston's X11 back end, weston and Xwayland. weston runs with its
Xwayland module; each round starts the program once natively (WAYLAND_DISPLAY
set, no DISPLAY) and once as an X11 client of Xwayland (DISPLAY set, no
WAYLAND_DISPLAY), in turn (each tree's, when two are given, so that a change
is measured in the same session), each against the loopback sheet server, and ends it
once it has shown the rates. Under Xwayland the frame is drawn at 1x and
stretched by weston; natively the first frame is drawn at the output's scale.

Prints, per mode, the median and quartiles of ms from exec to `first_swap`
(the first frame handed to the window system) and to `rates_shown`, with
`main` and `window` (the window made) beside them; asserts nothing. A first
round of each mode, which starts Xwayland and warms the caches, is left out.
"""

import argparse
import os
import re
import select
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "window"))
import tessavo_window as tw  # noqa: E402

MARKS = ("main", "window", "first_swap", "rates_shown")


def cached(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise SystemExit(f"{name} is not in {build}/CMakeCache.txt")


def start_weston(runtime, scale):
    log_path = os.path.join(runtime, "weston.log")
    config = os.path.join(runtime, "weston.ini")
    with open(config, "w") as ini:
        ini.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nanimation=none\nstartup-animation=none\n")
    log = open(log_path, "w")
    process = subprocess.Popen(
        ["weston", "--backend=x11-backend.so", "--socket=tessavo-bench", f"--config={config}", "--width=800",
         "--height=500", f"--scale={scale}", "--use-pixman", "--xwayland"],
        stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
    socket = os.path.join(runtime, "tessavo-bench")
    if not tw.wait_until(lambda: os.path.exists(socket) or process.poll() is not None, 15) or process.poll():
        raise SystemExit("weston did not start; see " + log_path)

    def x_display():
        with open(log_path) as text:
            found = re.search(r"xserver listening on display (:\d+)", text.read())
        return found.group(1) if found else None
    display = tw.wait_until(x_display, 15)
    if display is None:
        raise SystemExit("weston's Xwayland did not start; see " + log_path)
    return process, display


def one_run(binary, environment, timeout=15.0):
    """ms from exec to each mark, or None for a mark that never came."""
    started = time.monotonic_ns()
    program = subprocess.Popen([binary], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen = {}
    deadline = time.monotonic() + timeout
    buffered = b""
    try:
        while len(seen) < len(MARKS) and time.monotonic() < deadline and program.poll() is None:
            ready, _, _ = select.select([program.stderr], [], [], 0.2)
            if not ready:
                continue
            chunk = os.read(program.stderr.fileno(), 65536)
            if not chunk:
                break
            buffered += chunk
            *lines, buffered = buffered.split(b"\n")
            for line in lines:
                fields = line.decode("utf-8", "replace").split()
                if len(fields) == 3 and fields[0] == "startup" and fields[1] in MARKS:
                    seen.setdefault(fields[1], (int(fields[2]) - started) / 1e6)
    finally:
        if program.poll() is None:
            program.kill()
        program.communicate(timeout=10)
    return {mark: seen.get(mark) for mark in MARKS}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trace-build", action="append", required=True, help="a traced build tree (once or twice)")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--scale", type=int, default=2)
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        raise SystemExit("DISPLAY is unset: weston's X11 back end needs an X server")
    builds = [os.path.abspath(tree) for tree in options.trace_build]
    port = int(cached(builds[0], "TESSAVO_TEST_RATE_PORT"))
    runtime = tempfile.mkdtemp(prefix="tessavo-wayland-bench-")
    os.chmod(runtime, 0o700)
    weston, x_display = start_weston(runtime, options.scale)
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    base["XDG_RUNTIME_DIR"] = runtime
    modes = {}
    for tree in builds:
        binary = os.path.join(tree, "tests", "tessavo_loopback")
        # Trees are told apart by their whole path: two may share a folder name.
        suffix = f" ({tree})" if len(builds) > 1 else ""
        modes["native Wayland" + suffix] = (tree, binary, dict(base, WAYLAND_DISPLAY="tessavo-bench"))
        modes["Xwayland" + suffix] = (tree, binary, dict(base, DISPLAY=x_display))
    samples = {mode: {mark: [] for mark in MARKS} for mode in modes}
    try:
        for round_index in range(options.rounds + 1):
            for mode, (tree, binary, environment) in modes.items():
                # Each tree's program trusts only its own test certificate;
                # the server starts afresh with it, outside the timed span.
                server = tw.SheetServer(port, os.path.join(tree, "test-pki"))
                try:
                    times = one_run(binary, environment)
                finally:
                    server.stop()
                if round_index == 0:
                    continue
                for mark, value in times.items():
                    if value is not None:
                        samples[mode][mark].append(value)
    finally:
        weston.terminate()
        weston.wait(timeout=10)
    print(f"weston scale {options.scale}, {options.rounds} rounds, ms from exec (median, quartiles)")
    width = max(len(mode) for mode in modes)
    for mode, marks in samples.items():
        for mark, values in marks.items():
            if len(values) < 2:
                print(f"{mode:{width}} {mark:12} too few samples ({len(values)})")
                continue
            q = statistics.quantiles(values, n=4)
            print(f"{mode:{width}} {mark:12} {statistics.median(values):7.1f}  ({q[0]:.1f}-{q[2]:.1f}, n={len(values)})")


if __name__ == "__main__":
    main()
