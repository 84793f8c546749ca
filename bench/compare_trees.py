#!/usr/bin/env python3
"""Start-up of the same program from several build trees, in one run on the
current DISPLAY.

    python3 bench/compare_trees.py --tree A --tree B [--tree C] [--rounds 25]

Each tree is a build tree with the tests (tests/tessavo_loopback, test-pki/),
all configured with the same TESSAVO_TEST_RATE_PORT. Each round starts the
first tree's bare_window and minimal_imgui (the smallest Dear ImGui
program, the peer of the first paint's goal), then every tree's program, in
an order that alternates from round to round; before each program the sheet server starts
afresh with that tree's certificate, outside the timed span. Prints, per
tree, the medians of exec to the first painted frame and to the rates on
screen (bench/compare.py's measures), and their ratios to the bare window
and to minimal_imgui.
"""

import argparse
import os
import statistics
import sys

import compare


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", action="append", required=True, help="a build tree (give two or more)")
    parser.add_argument("--rounds", type=int, default=25, help="start-ups per tree")
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is unset: nothing to measure", file=sys.stderr)
        return 2
    trees = [os.path.abspath(tree) for tree in options.tree]
    ports = {compare.configured_port(tree) for tree in trees}
    if len(ports) != 1 or None in ports:
        print("the trees must share one TESSAVO_TEST_RATE_PORT", file=sys.stderr)
        return 2
    port = ports.pop()

    def program(tree):
        return os.path.join(tree, "tests", "tessavo_loopback")

    def serving(tree):
        return compare.tw.SheetServer(port, os.path.join(tree, "test-pki"))

    references = {}
    for tree in trees:
        server = serving(tree)
        try:
            references[tree] = compare.loaded_card(program(tree))
        finally:
            server.stop()

    bare = []
    minimal = []
    samples = {tree: ([], []) for tree in trees}
    for round_index in range(options.rounds):
        bare.append(compare.first_frames(os.path.join(trees[0], "bench", "bare_window"))[0])
        minimal.append(compare.first_frames(os.path.join(trees[0], "bench", "minimal_imgui"))[0])
        for tree in trees if round_index % 2 == 0 else reversed(trees):
            server = serving(tree)
            try:
                first, rates = compare.first_frames(program(tree), references[tree])
            finally:
                server.stop()
            samples[tree][0].append(first)
            samples[tree][1].append(rates)

    floor = statistics.median(bare) * 1000
    peer = statistics.median(minimal) * 1000
    print(f"{options.rounds} rounds on {os.environ['DISPLAY']}; bare_window first frame {floor:.1f} ms, "
          f"minimal_imgui {peer:.1f} ms ({peer / floor:.2f}x)")
    for tree, (firsts, rates) in samples.items():
        first_ms = statistics.median(firsts) * 1000
        rates_ms = statistics.median(rates) * 1000
        print(f"{tree}: first frame {first_ms:.1f} ms ({first_ms / floor:.2f}x, "
              f"{first_ms / peer:.3f}x minimal_imgui), rates on screen {rates_ms:.1f} ms ({rates_ms / floor:.2f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
