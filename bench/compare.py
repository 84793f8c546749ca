#!/usr/bin/env python3
"""Tessavo side by side with its peers, in one run on the current DISPLAY.

    python3 bench/compare.py --build BUILD [--trace-build TRACE] [--port N] [--spell 10] [--repetitions 5]
                             [--legacy-gl]

BUILD is a build tree configured with the tests (it holds tests/tessavo_loopback,
the program built against the loopback rate source, and test-pki/). The
production program is never started: every fetch goes to the sheet server this
script runs on 127.0.0.1 (tests/support/sheet_server.py, on the port the build
was configured with, TESSAVO_TEST_RATE_PORT in BUILD/CMakeCache.txt).

Peers:
  bare_window       bench/bare_window: a GLFW window painted once that then waits;
                    the floor of everything a window costs.
  plain_loop_board  bench/plain_loop_board: the same board in ImGui's classic loop
                    (poll, new frame, update, render, swap with vsync on).
  minimal_imgui     bench/minimal_imgui: one line of text in that loop with one font;
                    the toolkit's own start and first draw, which every ImGui
                    program pays (start-up and timeline only).
  curl              curl fetching the same URL with the same CA; the network floor.
  empty ImGui frame the toolkit's own NewFrame + Render, headless (callgrind).

Figures:
  start-up      exec to the first painted frame (the panel fill at pixel (3, 3)),
                and to the first frame that shows the fetched rates (the rows card
                equals a reference capture of the loaded board); median of
                --repetitions runs, the programs started alternately.
  idle          CPU time (utime + stime of all threads, /proc/PID/stat) over
                --spell seconds without input, starting 1 s after the rates show.
  memory        VmHWM (peak) and VmRSS (settled) at the end of the idle spell.
  fetch held    CPU time over --spell seconds while the server holds the first
                fetch (the loop's 100 ms polling frames).
  instructions  callgrind's instruction count per headless frame of the loaded
                board (bench/frame_instructions), against the empty frame.
  timeline      with --trace-build: a tree configured like BUILD (same port, a
                copy of its test-pki/) plus -DTESSAVO_STARTUP_TRACE=ON, whose
                programs write "startup <mark> <ns>" lines to standard error
                (src/core/startup_trace.h). For each mark (main, window,
                atlas_ready, fonts_searched, atlas_installed, first_swap,
                rates_shown) and for the first painted frame and the rates
                seen on screen: ms from exec, the median of --repetitions
                rounds, each round starting the three programs in turn.
                bench/run_all.sh makes that tree.

With --legacy-gl every window program runs with Mesa capped at OpenGL 2.1
(GLSL 1.20), where no OpenGL 3 context exists: Tessavo and plain_loop_board
paint with ImGui's fixed-function OpenGL 2 back end, and bare_window clears a
legacy context.

Prints one table with each figure as a ratio against its peer; asserts nothing.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "window"))
import tessavo_window as tw  # noqa: E402

# The rows card, between the subtitle and the status line: what changes when
# the rates arrive, and nothing that changes with the clock (the status line
# shows the fetch time).
CARD = (0, 70, tw.WIDTH, 220)

# Mesa's caps for --legacy-gl: no OpenGL 3 context, so the legacy painter.
LEGACY_GL = {"MESA_GL_VERSION_OVERRIDE": "2.1", "MESA_GLSL_VERSION_OVERRIDE": "120"}


def card(program):
    """The pixels of the rows card, for comparing frames; None while unreadable."""
    image = program.capture(CARD) if program.find_window() is not None else None
    return None if image is None else image.rgb


# --- processes ---------------------------------------------------------------

def memory_kb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["VmHWM"]


_watcher = None


def wait_until_gone(program, timeout=5.0):
    """Waits until the display has unmapped every window of an ended program.
    A window made with no background shows what the screen held where it is
    mapped: had the last program's window not gone yet, the next one would
    read the panel fill there before drawing anything."""
    global _watcher
    if _watcher is None:
        _watcher = tw.xlib.Display(os.environ.get("DISPLAY"))
    pid = program.process.pid
    tw.wait_until(lambda: not any(_watcher.viewable(w) for w in _watcher.windows_of_process(pid)), timeout, 0.001)


class Run(tw.Program):
    """One run of a window program, closed the way a window manager closes it."""

    def __init__(self, path):
        super().__init__(path, stderr=subprocess.DEVNULL)

    def __exit__(self, *exc):
        self.close()
        self.stop()
        wait_until_gone(self)


def first_frames(path, reference=None, timeout=30.0):
    """Seconds from exec to the panel fill, and to the card equal to `reference`."""
    with Run(path) as program:
        first = program.wait_for_panel(timeout, interval=0.001)
        if first is None:
            raise RuntimeError(f"{path}: no frame within {timeout:g} s")
        if reference is None:
            return first, None
        if not tw.wait_until(lambda: card(program) == reference, timeout, 0.001):
            raise RuntimeError(f"{path}: no rates within {timeout:g} s")
        return first, time.monotonic() - program.started


def loaded_card(path, timeout=15.0):
    """The card of a board that has shown the rates: the same capture twice in a
    row, at least 1.5 s after the panel appeared (the local fetch takes far less)."""
    with Run(path) as program:
        if program.wait_for_panel(timeout, 0.01) is None:
            raise RuntimeError(f"{path} painted no frame")
        time.sleep(1.5)
        captures = [card(program)]

        def settled():
            time.sleep(0.25)
            captures.append(card(program))
            return captures[-1] is not None and captures[-1] == captures[-2]

        if not tw.wait_until(settled, timeout, 0):
            raise RuntimeError(f"{path}: the card did not settle")
        return captures[-1]


def curl_fetch(url, ca):
    started = time.monotonic()
    done = subprocess.run(["curl", "--silent", "--show-error", "--fail", "--cacert", ca, "--output", os.devnull,
                           url], stderr=subprocess.PIPE, text=True)
    elapsed = time.monotonic() - started
    if done.returncode != 0:
        raise RuntimeError(f"curl failed ({done.returncode}): {done.stderr.strip()}")
    return elapsed


def idle(path, reference, spell):
    """CPU ms over `spell` seconds once the rates show (the first frame for a
    peer without rates), and (VmRSS, VmHWM) kB."""
    with Run(path) as program:
        if program.wait_for_panel(15.0, 0.01) is None:
            raise RuntimeError(f"{path} painted no frame")
        if reference is not None and not tw.wait_until(lambda: card(program) == reference, 15.0, 0.01):
            raise RuntimeError(f"{path}: the rates did not show")
        time.sleep(1.0)
        before = tw.cpu_ms(program.process.pid)
        time.sleep(spell)
        after = tw.cpu_ms(program.process.pid)
        rss, hwm = memory_kb(program.process.pid)
        return after - before, rss, hwm


def held_fetch(path, server, spell):
    """CPU ms over `spell` seconds while the server holds the program's first fetch."""
    server.control("mode/hold")
    try:
        with Run(path) as program:
            if program.wait_for_panel(15.0, 0.01) is None:
                raise RuntimeError(f"{path} painted no frame")
            time.sleep(1.0)
            before = tw.cpu_ms(program.process.pid)
            time.sleep(spell)
            return tw.cpu_ms(program.process.pid) - before
    finally:
        server.control("mode/sheet")


# --- the start-up timeline -----------------------------------------------------

def traced_start(path, reference, timeout=30.0):
    """ms from exec to each start-up mark the program wrote, to its first
    painted frame ("painted") and to the rates on screen ("rates_seen")."""
    program = tw.Program(path)
    try:
        times = {}
        first = program.wait_for_panel(timeout, interval=0.001)
        if first is None:
            raise RuntimeError(f"{path}: no frame within {timeout:g} s")
        times["painted"] = first * 1000
        if reference is not None:
            if not tw.wait_until(lambda: card(program) == reference, timeout, 0.001):
                raise RuntimeError(f"{path}: no rates within {timeout:g} s")
            times["rates_seen"] = (time.monotonic() - program.started) * 1000
        program.close()
    finally:
        stderr = program.stop() or b""
        wait_until_gone(program)
    for line in stderr.decode("utf-8", "replace").splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0] == "startup":
            times[fields[1]] = (int(fields[2]) / 1e9 - program.started) * 1000
    return times


def timeline(trace_build, repetitions):
    """{program: {mark: median ms}} over interleaved runs of the traced tree's programs."""
    programs = {
        "tessavo": os.path.join(trace_build, "tests", "tessavo_loopback"),
        "plain_loop_board": os.path.join(trace_build, "bench", "plain_loop_board"),
        "minimal_imgui": os.path.join(trace_build, "bench", "minimal_imgui"),
        "bare_window": os.path.join(trace_build, "bench", "bare_window"),
    }
    with_rates = ("tessavo", "plain_loop_board")
    references = {name: loaded_card(path) if name in with_rates else None for name, path in programs.items()}
    samples = {name: {} for name in programs}
    for _ in range(repetitions):
        for name, path in programs.items():
            for mark, value in traced_start(path, references[name]).items():
                samples[name].setdefault(mark, []).append(value)
    return {name: {mark: statistics.median(values) for mark, values in marks.items()}
            for name, marks in samples.items()}


def print_timeline(medians, repetitions):
    order = ("main", "atlas_ready", "window", "fonts_searched", "atlas_installed", "first_swap", "painted", "rates_shown",
             "rates_seen")
    labels = {"painted": "first painted frame (pixels)", "rates_seen": "rates on screen (pixels)"}
    names = list(medians)
    print(f"\nstart-up timeline, ms from exec (medians of {repetitions} interleaved rounds)")
    print(f"{'mark':<30}" + "".join(f"{name:>18}" for name in names))
    for mark in order:
        cells = [medians[name].get(mark) for name in names]
        if all(cell is None for cell in cells):
            continue
        print(f"{labels.get(mark, mark):<30}" + "".join(f"{'-' if c is None else f'{c:.1f}':>18}" for c in cells))
    ours, bare, plain, minimal = (medians[n].get("painted")
                                  for n in ("tessavo", "bare_window", "plain_loop_board", "minimal_imgui"))
    if ours and bare and plain and minimal:
        print(f"first painted frame: tessavo {ours / bare:.2f}x bare_window, plain_loop_board {plain / bare:.2f}x, "
              f"minimal_imgui {minimal / bare:.2f}x (goal: tessavo within 1.25x)")
    rates = medians["tessavo"].get("rates_seen")
    if ours and rates:
        print(f"rates on screen {rates - ours:+.1f} ms after tessavo's first painted frame (goal: within 20 ms)")


# --- callgrind -----------------------------------------------------------------

def instructions_per_frame(binary, function, frames):
    with tempfile.TemporaryDirectory(prefix="tessavo-callgrind-") as scratch:
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={scratch}/out",
                               f"--toggle-collect=*{function}*", binary, str(frames)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    match = re.search(r"Collected\s*:\s*(\d+)", done.stderr)
    if done.returncode != 0 or match is None:
        raise RuntimeError(f"callgrind of {binary} failed: {done.stderr.strip()[-500:]}")
    return int(match.group(1)) / frames


# --- the run -------------------------------------------------------------------

def configured_port(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("TESSAVO_TEST_RATE_PORT:"):
                    return int(line.split("=", 1)[1])
    except OSError:
        pass
    return None


def ratio(value, floor):
    if floor is None or value is None:
        return ""
    if floor <= 0:
        return "n/a" if value > 0 else "1.00x" if value == floor else ""
    return f"{value / floor:.2f}x"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="a build tree with the tests and benchmarks built")
    parser.add_argument("--port", type=int, help="the loopback port (default: the build's TESSAVO_TEST_RATE_PORT)")
    parser.add_argument("--spell", type=float, default=10.0, help="seconds of idle CPU measurement")
    parser.add_argument("--repetitions", type=int, default=5, help="start-up runs per program")
    parser.add_argument("--frames", type=int, default=100, help="headless frames under callgrind")
    parser.add_argument("--no-callgrind", action="store_true", help="leave out the instruction counts")
    parser.add_argument("--trace-build", help="a build tree like BUILD with TESSAVO_STARTUP_TRACE=ON, for the timeline")
    parser.add_argument("--legacy-gl", action="store_true",
                        help="run every window program on Mesa capped at OpenGL 2.1: the legacy painter")
    options = parser.parse_args()
    if options.legacy_gl:
        # Every program this run starts inherits it.
        os.environ.update(LEGACY_GL)
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is unset: nothing to measure (bench/run_all.sh starts an Xvfb)", file=sys.stderr)
        return 2

    build = os.path.abspath(options.build)
    port = options.port or configured_port(build)
    if port is None:
        print(f"no TESSAVO_TEST_RATE_PORT in {build}/CMakeCache.txt: give --port", file=sys.stderr)
        return 2
    tessavo = os.path.join(build, "tests", "tessavo_loopback")
    plain = os.path.join(build, "bench", "plain_loop_board")
    bare = os.path.join(build, "bench", "bare_window")
    minimal = os.path.join(build, "bench", "minimal_imgui")
    frame_instructions = os.path.join(build, "bench", "frame_instructions")
    for path in (tessavo, plain, bare, minimal):
        if not os.access(path, os.X_OK):
            print(f"missing {path}: build tessavo_loopback plain_loop_board bare_window minimal_imgui first",
                  file=sys.stderr)
            return 2
    ca = os.path.join(build, "test-pki", "ca.pem")

    server = tw.SheetServer(port, os.path.join(build, "test-pki"))
    try:
        references = {path: loaded_card(path) for path in (tessavo, plain)}

        samples = {name: [] for name in ("bare", "minimal", "tessavo", "tessavo_rates", "plain", "plain_rates",
                                         "curl")}
        for _ in range(options.repetitions):
            samples["bare"].append(first_frames(bare)[0])
            samples["minimal"].append(first_frames(minimal)[0])
            first, rates = first_frames(tessavo, references[tessavo])
            samples["tessavo"].append(first)
            samples["tessavo_rates"].append(rates)
            first, rates = first_frames(plain, references[plain])
            samples["plain"].append(first)
            samples["plain_rates"].append(rates)
            samples["curl"].append(curl_fetch(server.url, ca))
        start = {name: statistics.median(values) * 1000 for name, values in samples.items()}

        idle_figures = {
            "bare": idle(bare, None, options.spell),
            "tessavo": idle(tessavo, references[tessavo], options.spell),
            "plain": idle(plain, references[plain], options.spell),
        }
        held = {path: held_fetch(path, server, options.spell) for path in (tessavo, plain)}
        medians = timeline(os.path.abspath(options.trace_build), options.repetitions) if options.trace_build else None
    finally:
        server.stop()

    instructions = None
    if not options.no_callgrind and shutil.which("valgrind") and os.access(frame_instructions, os.X_OK):
        instructions = (instructions_per_frame(frame_instructions, "measured_board_frames", options.frames),
                        instructions_per_frame(frame_instructions, "measured_empty_frames", options.frames))

    cpu = {name: figures[0] for name, figures in idle_figures.items()}
    rss = {name: figures[1] / 1024 for name, figures in idle_figures.items()}
    hwm = {name: figures[2] / 1024 for name, figures in idle_figures.items()}

    # (figure, ours, peer, theirs, decimals)
    rows = [
        ("start-up: exec to first frame (ms)", start["tessavo"], "bare_window", start["bare"], 1),
        ("", start["tessavo"], "plain_loop_board", start["plain"], 1),
        ("", start["tessavo"], "minimal_imgui", start["minimal"], 1),
        ("start-up: minimal_imgui first frame (ms)", start["minimal"], "bare_window", start["bare"], 1),
        ("start-up: exec to rates shown (ms)", start["tessavo_rates"], "bare_window first frame", start["bare"], 1),
        ("", start["tessavo_rates"], "curl fetch", start["curl"], 1),
        ("", start["tessavo_rates"], "plain_loop_board", start["plain_rates"], 1),
        (f"idle CPU over {options.spell:g} s (ms)", cpu["tessavo"], "plain_loop_board", cpu["plain"], 0),
        ("", cpu["tessavo"], "bare_window", cpu["bare"], 0),
        (f"CPU over {options.spell:g} s, fetch held (ms)", held[tessavo], "plain_loop_board", held[plain], 0),
        ("peak RSS, VmHWM (MB)", hwm["tessavo"], "bare_window", hwm["bare"], 1),
        ("", hwm["tessavo"], "plain_loop_board", hwm["plain"], 1),
        ("settled RSS, VmRSS (MB)", rss["tessavo"], "bare_window", rss["bare"], 1),
        ("", rss["tessavo"], "plain_loop_board", rss["plain"], 1),
    ]
    if instructions is not None:
        rows.append(("instructions per board frame", instructions[0], "empty ImGui frame", instructions[1], 0))

    painter = "legacy OpenGL 2.1, fixed-function painter" if options.legacy_gl else "OpenGL 3 painter"
    print(f"Tessavo against its peers on {os.environ['DISPLAY']} ({painter}); sheet server 127.0.0.1:{port}; "
          f"start-up medians of {options.repetitions} runs; clock tick {1000 / tw.TICKS_PER_SECOND:g} ms")
    print(f"{'figure':<38} {'tessavo':>12}  {'peer':<24} {'peer value':>12} {'ratio':>8} {'difference':>11}")
    for label, ours, peer, theirs, digits in rows:
        print(f"{label:<38} {ours:>12,.{digits}f}  {peer:<24} {theirs:>12,.{digits}f} {ratio(ours, theirs):>8} "
              f"{ours - theirs:>+11,.{digits}f}")
    print("goals: idle CPU 0 ms; settled RSS within 15 MB of bare_window; first frame within 1.25x of bare_window")
    if medians is not None:
        print_timeline(medians, options.repetitions)
    else:
        print("\n(no start-up timeline: give --trace-build, or run bench/run_all.sh)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
