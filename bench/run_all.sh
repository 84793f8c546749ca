#!/usr/bin/env bash
# Builds the programs the comparison needs, a second tree of them with the
# start-up marks on, starts an Xvfb of its own and runs bench/compare.py
# against it:
#
#   bench/run_all.sh BUILD [compare.py options...]
#
# BUILD is a build tree with the tests and benchmarks enabled (-DBUILD_TESTING=ON;
# RelWithDebInfo for figures worth comparing). The traced tree is BUILD-startup-trace,
# configured like BUILD (build type, port, a copy of its test certificates) plus
# TESSAVO_STARTUP_TRACE; the window tests stay in BUILD, where the program
# writes nothing to standard error. The whole run takes about two minutes.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: bench/run_all.sh BUILD [compare.py options...]}" && pwd)"
shift

programs=(tessavo_loopback plain_loop_board minimal_imgui bare_window)
cmake --build "$build" --target "${programs[@]}" frame_instructions

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
trace="$build-startup-trace"
mkdir -p "$trace"
# The traced programs trust the CA the sheet server's certificate comes from.
rm -rf "$trace/test-pki"
cp -r "$build/test-pki" "$trace/test-pki"
cmake -S "$here/.." -B "$trace" -G "$(cached CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" \
  -DTESSAVO_TEST_RATE_PORT="$(cached TESSAVO_TEST_RATE_PORT)" -DTESSAVO_STARTUP_TRACE=ON \
  -DTESSAVO_BUILD_TESTS=ON -DTESSAVO_BUILD_BENCHMARKS=ON -DTESSAVO_CHECK_PACKAGING=OFF >/dev/null
cmake --build "$trace" --target "${programs[@]}"

# shellcheck source=../scripts/xvfb.sh
source "$here/../scripts/xvfb.sh"
start_xvfb
trap stop_xvfb EXIT
python3 "$here/compare.py" --build "$build" --trace-build "$trace" "$@"
