#!/usr/bin/env bash
# Builds the Windows program and packages twice and compares them byte for
# byte: the exe as linked and as shipped, the zip and the installer. The
# second build is of a copy of the sources in a folder of another name, into
# a build folder of another name, seconds later; both are configured with
# the same SOURCE_DATE_EPOCH, as builds of one commit are, and compile and
# link without it (so that no tool's own use of it hides a time stamp of the
# build's). Neither build is given a certificate, so neither exe nor
# installer may carry a signature. The dependencies are the same prefix for
# both, so the shipped exe is searched for the paths of this machine, which
# a build of them elsewhere or afresh would not share.
#   check_reproducible.sh SOURCE WORK TOOLCHAIN_FILE DEPS_PREFIX VERSION IMGUI_DIR
set -euo pipefail
source_dir=$1 work=$2 toolchain=$3 deps=$4 version=$5 imgui=$6
jobs=${TESSAVO_JOBS:-4}

rm -rf "$work"
mkdir -p "$work/sources-of-the-second-build"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/sources-of-the-second-build" -xf -
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 1767225600)}

build() {
  if ! { SOURCE_DATE_EPOCH=$epoch cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTESSAVO_WINDOWS_DEPS="$deps" -DTESSAVO_IMGUI_DIR="$imgui" \
    -DTESSAVO_BUILD_TESTS=OFF \
    -DTESSAVO_BUILD_BENCHMARKS=OFF -DTESSAVO_CHECK_PACKAGING=OFF &&
    env -u SOURCE_DATE_EPOCH cmake --build "$2" -j "$jobs"; } >"$2.log" 2>&1; then
    tail -30 "$2.log"
    return 1
  fi
}
build "$source_dir" "$work/a"
build "$work/sources-of-the-second-build" "$work/build-b"

status=0
for file in src/tessavo.exe packaging/windows/stage/tessavo.exe "tessavo-$version-win64.zip" \
  "tessavo-$version-win64-setup.exe"; do
  if cmp -s "$work/a/$file" "$work/build-b/$file"; then
    echo "same: $file ($(sha256sum <"$work/a/$file" | cut -c1-16))"
  else
    echo "DIFFERENT: $file, $(cmp -l "$work/a/$file" "$work/build-b/$file" 2>/dev/null | wc -l) bytes differ," \
      "the first at $(cmp "$work/a/$file" "$work/build-b/$file" | sed 's/.*byte //')"
    status=1
  fi
done
# Builds elsewhere, by another user, or of dependencies built afresh would
# differ by any path of this machine that reached the shipped exe: the source,
# build, Dear ImGui and dependency folders, and the temporary folders the
# dependencies were built in.
machine_paths=("$source_dir" "$work" "$imgui" "$(dirname "$deps")" "tessavo-windeps.")
found=$(strings -n 8 "$work/a/packaging/windows/stage/tessavo.exe" | grep -F "${machine_paths[@]/#/-e}" | sort -u || true)
if [ -n "$found" ]; then
  echo "PATHS of the build machine in the shipped exe:"
  sed 's/^/  /' <<<"$found"
  status=1
fi
for file in packaging/windows/stage/tessavo.exe "tessavo-$version-win64-setup.exe"; do
  found=$(osslsigncode verify -in "$work/a/$file" 2>&1 || true)
  if ! grep -q "No signature found" <<<"$found"; then
    echo "SIGNED without a certificate: $file"
    status=1
  fi
done
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
