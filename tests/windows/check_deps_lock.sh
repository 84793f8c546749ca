#!/usr/bin/env bash
# Two builds of the Windows dependencies at once, against an empty cache of
# their own: both succeed and hand back the same finished prefix, which was
# built once. The archive and the compilers are stood in for (no network, no
# compiling), so only the cache's handling is tested.
#   check_deps_lock.sh WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work"
export TESSAVO_WINDOWS_DEPS_CACHE="$work/cache"

run() {
  bash -c '
    set -euo pipefail
    repo_root=$1 stand_in_root=$2
    source "$repo_root/scripts/windows-deps.sh"
    win_prepare_source_list() { win_apt_dir=$(mktemp -d "$stand_in_root/apt.XXXXXX"); }
    win_source_versions() { echo 1.0-1; }
    win_toolchain_id() { echo stand-in toolchain; }
    win_fetch_sources() {
      local entry package
      for entry in "${win_dep_sources[@]}"; do
        read -r package _ <<<"$entry"
        mkdir -p "$1/$package-1.0/debian"
        printf "%s (1.0-1) unstable; urgency=medium\n\n  * Stand-in.\n\n -- A <a@example.org>  Thu, 01 Jan 2026 00:00:00 +0000\n" \
          "$package" >"$1/$package-1.0/debian/changelog"
        echo "$package 1.0-1"
      done
    }
    # Each build leaves a file in the prefix being built. The first run
    # holds its first build until the second says it waits, so that the two
    # overlap however loaded the machine is.
    fake_build() {
      if [ -n "${HOLD_UNTIL_WAITED:-}" ]; then
        for _ in $(seq 1 600); do
          grep -q "waiting for another build" "$HOLD_UNTIL_WAITED" 2>/dev/null && break
          sleep 0.05
        done
        HOLD_UNTIL_WAITED=""
      fi
      [ "$SOURCE_DATE_EPOCH" = 1767225600 ] && echo "$3" >>"$2/built"
    }
    win_build_openssl() { fake_build "$1" "$2" openssl; }
    win_build_curl() { fake_build "$1" "$2" curl; }
    win_build_freetype() { fake_build "$1" "$2" freetype; }
    win_build_googletest() { fake_build "$1" "$2" googletest; }
    win_ensure_deps
  ' run "$(dirname "$(dirname "$here")")" "$work"
}

HOLD_UNTIL_WAITED="$work/second.err" TMPDIR="$work" run >"$work/first.out" 2>"$work/first.err" &
first=$!
# The second starts once the first is building.
for _ in $(seq 1 600); do
  compgen -G "$work/cache/*.partial.*" >/dev/null && break
  sleep 0.05
done
status=0
TMPDIR="$work" run >"$work/second.out" 2>"$work/second.err" || status=$?
wait "$first" || { echo "the first build failed:"; cat "$work/first.err"; exit 1; }
[ "$status" -eq 0 ] || { echo "the second build failed:"; cat "$work/second.err"; exit 1; }

prefix=$(cat "$work/first.out")
[ -n "$prefix" ] && [ "$(cat "$work/second.out")" = "$prefix" ] ||
  { echo "the two builds handed back different prefixes: '$prefix', '$(cat "$work/second.out")'"; exit 1; }
[ -d "$prefix" ] && [ ! -L "$prefix" ] && [ -f "$prefix/.complete" ] ||
  { echo "$prefix is not a finished build"; ls -la "$work/cache"; exit 1; }
built=$(tr '\n' ' ' <"$prefix/built")
[ "$built" = "openssl curl freetype googletest " ] ||
  { echo "built: '$built', expected each dependency once, dated by its changelog"; exit 1; }
grep -q "waiting for another build" "$work/second.err" ||
  { echo "the second run did not wait:"; cat "$work/second.err"; exit 1; }
if compgen -G "$work/cache/*.partial.*" >/dev/null; then
  echo "a partial build was left behind"
  exit 1
fi
echo "two concurrent builds: both got $prefix, built once"
rm -rf "$work"
