#!/usr/bin/env bash
# Builds the programs the comparison needs, starts an Xvfb of its own and runs
# bench/compare.py against it:
#
#   bench/run_all.sh BUILD [compare.py options...]
#
# BUILD is a build tree with the tests and benchmarks enabled (-DBUILD_TESTING=ON;
# RelWithDebInfo for figures worth comparing). The whole run takes about a minute and a half.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: bench/run_all.sh BUILD [compare.py options...]}"
shift

ninja -C "$build" tessavo_loopback plain_loop_board bare_window frame_instructions

# shellcheck source=../scripts/xvfb.sh
source "$here/../scripts/xvfb.sh"
start_xvfb
trap stop_xvfb EXIT
python3 "$here/compare.py" --build "$build" "$@"
