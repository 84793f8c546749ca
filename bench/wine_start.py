#!/usr/bin/env python3
"""The Windows build's start under Wine against a bare window's, on the
current DISPLAY:

    python3 bench/wine_start.py --build build/windows [--rounds 15]

BUILD is the Windows tree scripts/build-windows makes, with its tests' Wine
prefix (WINEPREFIX is set to BUILD/wineprefix unless given). Each round starts
tests/tessavo_loopback.exe (the program built against the loopback rate
source, fetching from the sheet server this script runs on 127.0.0.1) and
tests/windows/wine_bare_window.exe (bench/bare_window for Windows) in turn,
under one wineserver kept up for the whole run, and times exec to the first
painted frame: the panel fill at pixel (3, 3), as bench/compare.py does on
Linux. As on Windows, where msjh.ttc comes with the system, the prefix has a
Chinese font at that path for the run (Noto Sans CJK, as in the Wine window
test), removed again at the end. Prints the medians and their ratio;
asserts nothing.
"""

import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "windows"))
from wine_harness import WineProgram, launcher, tw, wine_session  # noqa: E402

NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def first_paint(script, timeout=30.0):
    """Seconds from exec to the first painted frame of one start."""
    with WineProgram(binary=script) as program:
        seconds = program.wait_for_panel(timeout, interval=0.001)
        if seconds is None:
            raise RuntimeError(f"{script}: no frame within {timeout:g} s")
        program.close()
        return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the Windows build tree")
    parser.add_argument("--rounds", type=int, default=15)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    os.environ.setdefault("WINEPREFIX", os.path.join(build, "wineprefix"))
    os.environ.setdefault("WINEDEBUG", "-all")
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    port = int(re.search(r"^TESSAVO_TEST_RATE_PORT:\w+=(\d+)", cache, re.M).group(1))
    exes = {"tessavo": os.path.join(build, "tests", "tessavo_loopback.exe"),
            "bare_window": os.path.join(build, "tests", "windows", "wine_bare_window.exe")}
    samples = {name: [] for name in exes}
    msjh = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "Fonts", "msjh.ttc")
    placed = not os.path.exists(msjh)
    if placed:
        shutil.copyfile(NOTO_CJK, msjh)
    try:
        run(exes, samples, port, build, options.rounds)
    finally:
        if placed:
            os.remove(msjh)
    medians = {name: statistics.median(values) for name, values in samples.items()}
    print(f"exec to first painted frame under Wine, medians of {options.rounds} interleaved rounds (ms)")
    for name, value in medians.items():
        spread = f"{min(samples[name]):.1f}-{max(samples[name]):.1f}"
        print(f"{name:14s} {value:8.1f}   ({spread})")
    print(f"tessavo / bare_window: {medians['tessavo'] / medians['bare_window']:.2f}x")
    return 0


def run(exes, samples, port, build, rounds):
    with tempfile.TemporaryDirectory() as directory, wine_session():
        scripts = {name: launcher(directory, exe) for name, exe in exes.items()}
        server = tw.SheetServer(port, os.path.join(build, "test-pki"))
        try:
            # One start of each first, not counted: Wine maps its own DLLs then.
            for script in scripts.values():
                first_paint(script)
            for _ in range(rounds):
                for name, script in scripts.items():
                    samples[name].append(first_paint(script) * 1000.0)
        finally:
            server.stop()


if __name__ == "__main__":
    sys.exit(main())
