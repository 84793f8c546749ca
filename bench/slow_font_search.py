#!/usr/bin/env python3
"""Tessavo's first frame and close while fontconfig searches thousands of fonts.

    python3 bench/slow_font_search.py --build BUILD [--fonts 3400] [--repetitions 5] [--close-at 0.5]

A fontconfig configuration of its own (FONTCONFIG_FILE) names a folder of
--fonts links to the installed fonts, Noto Sans CJK among them, so that
fontconfig's best face for Traditional Chinese is found only after it has
read them all; its cache folder is removed before every run, as on a first
login or after fonts were installed. The program is BUILD's
tests/tessavo_loopback (its fetch goes to 127.0.0.1 and fails at once).

Figures, medians of --repetitions runs, on the current DISPLAY:
  first painted frame   exec to the panel fill at pixel (3, 3), with the
                        default configuration (fontconfig's cache warm) and
                        with the cold one;
  close                 the WM_DELETE_WINDOW sent --close-at seconds after
                        exec, with the cold configuration, to the exit.
Prints the figures; asserts nothing.
"""

import argparse
import glob
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "window"))
import tessavo_window as tw  # noqa: E402


def font_farm(root, count):
    """FONTCONFIG_FILE for `count` links to the installed fonts under `root`."""
    installed = sorted(f for f in glob.glob("/usr/share/fonts/**/*", recursive=True)
                       if f.endswith((".ttf", ".ttc", ".otf")))
    if not installed:
        raise SystemExit("no fonts under /usr/share/fonts")
    for n in range(count):
        folder = os.path.join(root, "fonts", f"{n // 100:03}")
        os.makedirs(folder, exist_ok=True)
        source = installed[n % len(installed)]
        os.symlink(source, os.path.join(folder, f"{n:05}-{os.path.basename(source)}"))
    config = os.path.join(root, "fonts.conf")
    with open(config, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<fontconfig><dir>{root}/fonts</dir>'
                f'<cachedir>{root}/cache</cachedir></fontconfig>\n')
    return config


def first_paint(binary, environment, cache):
    if cache:
        shutil.rmtree(cache, ignore_errors=True)
    program = tw.Program(binary=binary, environment=environment)
    try:
        seconds = program.wait_for_panel(timeout=60, interval=0.002)
        program.close()
        return None if seconds is None else seconds * 1000
    finally:
        program.stop()


def close_time(binary, environment, cache, close_at):
    shutil.rmtree(cache, ignore_errors=True)
    program = tw.Program(binary=binary, environment=environment)
    try:
        program.wait_for_window()
        while time.monotonic() - program.started < close_at:
            time.sleep(0.001)
        asked = time.monotonic()
        program.request_close()
        program.process.wait(timeout=60)
        return (time.monotonic() - asked) * 1000
    finally:
        program.stop()


def median(values):
    values = [v for v in values if v is not None]
    return f"{statistics.median(values):.1f}" if values else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a build tree with the tests built")
    parser.add_argument("--fonts", type=int, default=3400)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--close-at", type=float, default=0.5)
    options = parser.parse_args()
    binary = os.path.join(options.build, "tests", "tessavo_loopback")

    root = tempfile.mkdtemp(prefix="tessavo-font-farm-")
    try:
        cold = dict(os.environ, FONTCONFIG_FILE=font_farm(root, options.fonts))
        cache = os.path.join(root, "cache")
        warm = [first_paint(binary, None, None) for _ in range(options.repetitions)]
        slow = [first_paint(binary, cold, cache) for _ in range(options.repetitions)]
        closes = [close_time(binary, cold, cache, options.close_at) for _ in range(options.repetitions)]
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{binary}, {options.fonts} fonts, medians of {options.repetitions} runs")
    for label, values in ((f"first painted frame, fontconfig's cache warm (ms)", warm),
                          (f"first painted frame, {options.fonts} fonts, cache cold (ms)", slow),
                          (f"close asked {options.close_at:g} s after exec, cache cold (ms)", closes)):
        print(f"{label:<56}{median(values):>10}")


if __name__ == "__main__":
    main()
