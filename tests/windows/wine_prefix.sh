#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once per build tree: a
# fresh wineboot takes a while, and every later test reuses it.
#   wine_prefix.sh PREFIX
set -euo pipefail
prefix=$1
[ -f "$prefix/.tessavo-ready" ] && exit 0
rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
# Neither .NET nor the HTML engine is needed; without the overrides wineboot
# would offer to download them.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
wineserver -w
touch "$prefix/.tessavo-ready"
