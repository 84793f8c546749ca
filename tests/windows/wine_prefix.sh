#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once per build tree: a
# fresh wineboot takes a while, and every later test reuses it.
#   wine_prefix.sh PREFIX
set -euo pipefail
prefix=$1
# The marker's name changes whenever the prefix's make-up does.
ready="$prefix/.tessavo-ready-2"
[ -f "$ready" ] && exit 0
rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
# Neither .NET nor the HTML engine is needed; without the overrides wineboot
# would offer to download them.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
# A crash prints its backtrace and ends the program, instead of waiting in a
# dialog for a click that never comes (which also holds every later test's
# wineserver).
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
wineserver -w
touch "$ready"
