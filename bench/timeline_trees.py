#!/usr/bin/env python3
"""The start-up timeline of several traced programs, started in turn on one
display and one sheet server, so that two builds of Tessavo can be compared
round by round rather than run after run.

    python3 bench/timeline_trees.py --build BUILD --rounds 15 NAME=PROGRAM...

BUILD gives the port and the test certificates (as for compare.py); each
PROGRAM is a binary built with TESSAVO_STARTUP_TRACE=ON, such as the
tests/tessavo_loopback of two traced trees and the bench/bare_window of one.
A NAME containing "bare" is a peer without rates. Prints the median of each
mark (ms from exec) and each first painted frame as a ratio to the bare one's;
asserts nothing.
"""

import argparse
import os
import statistics

import compare

ORDER = ("main", "atlas_ready", "window", "atlas_installed", "first_swap", "painted", "rates_shown",
         "rates_seen")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build tree whose port and test-pki/ to use")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("programs", nargs="+", help="NAME=PATH of a traced program")
    options = parser.parse_args()
    programs = dict(argument.split("=", 1) for argument in options.programs)
    build = os.path.abspath(options.build)
    server = compare.tw.SheetServer(compare.configured_port(build), os.path.join(build, "test-pki"))
    try:
        references = {name: None if "bare" in name else compare.loaded_card(path) for name, path in programs.items()}
        samples = {name: {} for name in programs}
        for _ in range(options.rounds):
            for name, path in programs.items():
                for mark, value in compare.traced_start(path, references[name]).items():
                    samples[name].setdefault(mark, []).append(value)
    finally:
        server.stop()
    print(f"ms from exec, medians of {options.rounds} rounds")
    print(f"{'mark':<18}" + "".join(f"{name:>16}" for name in programs))
    for mark in ORDER:
        cells = [statistics.median(samples[name][mark]) if mark in samples[name] else None for name in programs]
        print(f"{mark:<18}" + "".join(f"{'-' if c is None else f'{c:.1f}':>16}" for c in cells))
    bare = next((name for name in programs if "bare" in name), None)
    if bare is not None:
        floor = statistics.median(samples[bare]["painted"])
        print("first painted frame / " + bare + ": " +
              ", ".join(f"{name} {statistics.median(samples[name]['painted']) / floor:.2f}x" for name in programs))


if __name__ == "__main__":
    main()
