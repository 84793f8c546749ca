#!/usr/bin/env python3
"""Time from exec to `main` of programs that print "startup main <ns>" (the
steady clock, as the traced builds do), started in turn without a display, so
that a windowed program stops right after `main`:

    python3 bench/exec_to_main.py [--rounds 41] PROGRAM...

What it shows is the cost of loading and initialising the libraries a program
links, before any code of its own runs. Prints the median and quartiles per
program; asserts nothing.
"""

import argparse
import os
import statistics
import subprocess
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("programs", nargs="+")
    options = parser.parse_args()
    environment = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    samples = {program: [] for program in options.programs}
    for _ in range(options.rounds):
        for program in options.programs:
            started = time.monotonic_ns()
            output = subprocess.run([program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    env=environment).stdout.decode("utf-8", "replace")
            for line in output.splitlines():
                if line.startswith("startup main "):
                    samples[program].append((int(line.split()[2]) - started) / 1e6)
                    break
    for program, values in samples.items():
        if len(values) < 2:
            print(f"{program}: no 'startup main' line")
            continue
        quartiles = statistics.quantiles(values, n=4)
        print(f"{program:<60} median {statistics.median(values):6.2f} ms  "
              f"(quartiles {quartiles[0]:.2f}–{quartiles[2]:.2f}, {len(values)} runs)")


if __name__ == "__main__":
    main()
