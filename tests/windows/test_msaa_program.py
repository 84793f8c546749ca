"""Runs msaa_program_test.exe, the MSAA client, against the real program
under Wine: the sheet server the tests' build fetches from, one wineserver
for both processes, and the program's path in TESSAVO_MSAA_PROGRAM.

Run as `test_msaa_program.py --client PATH --exe PATH`. Exits 77, the skip
status, without a display or Wine.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wine_harness  # noqa: E402
from wine_harness import tw  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--exe", required=True)
    options = parser.parse_args()
    if not os.environ.get("DISPLAY") or shutil.which("wine") is None:
        print("no display or no Wine: skipping the MSAA program test")
        return 77
    server = tw.SheetServer.from_environment()
    try:
        with wine_harness.wine_session():
            env = dict(os.environ, TESSAVO_MSAA_PROGRAM=os.path.abspath(options.exe))
            return subprocess.run(["wine", os.path.abspath(options.client)], env=env, timeout=240).returncode
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
