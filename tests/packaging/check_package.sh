#!/usr/bin/env bash
# Checks the Debian package that CPack makes from a build tree.
#
#   check_package.sh build BUILD_DIR WORK_DIR VERSION [SONAME...]
#       runs cpack with BUILD_DIR's configuration into WORK_DIR, checks the control
#       fields and the file list, unpacks the package with dpkg -x into WORK_DIR/root
#       and validates the installed desktop entry, AppStream data and icons. Each
#       SONAME is a library the program loads itself, which Depends must cover too.
#   check_package.sh start WORK_DIR
#       starts the unpacked binary on $DISPLAY, waits for its window, checks the
#       window's WM_CLASS against the desktop entry, closes the window and expects
#       exit status 0. Exits 77 (skipped) without a display.
#
# The started binary fetches the real rate host, so it runs in a network namespace
# of its own with no interface up: its request fails at once and nothing leaves the
# machine. The X server is reached through its socket file, which works from there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
failures=0
started_pid=""

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Package of the file that provides a shared library path, trying the /usr-merged twin too.
owner_of() {
  local path=$1 candidate
  for candidate in "$path" "$(realpath -m "$path")" "/usr${path}" "${path#/usr}"; do
    if dpkg-query -S "$candidate" >/dev/null 2>&1; then
      dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 | cut -d, -f1
      return 0
    fi
  done
  return 1
}

# The names in a Depends field, without versions or architecture qualifiers.
depends_names() {
  tr ',|' '\n' <<<"$1" | sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | sed '/^$/d'
}

# Whether the package installs on a clean system of this release: every
# relation of Depends and Recommends has an alternative that the archive (the
# machine's package lists) offers, not only one that happens to be installed
# here, and apt resolves the package with its dependencies.
check_installable() {
  local deb=$1 field group alternative offered candidate
  if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    fail "no package lists to resolve the package against (run apt-get update)"
    return
  fi
  for field in Depends Recommends; do
    while IFS= read -r group; do
      [ -n "$group" ] || continue
      offered=0
      for alternative in $(tr '|' '\n' <<<"$group" | sed -e 's/(.*)//' -e 's/:.*//'); do
        candidate=$(apt-cache policy "$alternative" 2>/dev/null | sed -n 's/^ *Candidate: //p')
        if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
          offered=1
          break
        fi
      done
      [ "$offered" -eq 1 ] || fail "$field: the archive offers nothing for '$group'"
    done < <(dpkg-deb --field "$deb" "$field" | tr ',' '\n' | sed 's/^[[:space:]]*//')
  done
  local simulated
  if ! simulated=$(apt-get install --simulate --no-install-recommends "$(realpath "$deb")" 2>&1); then
    fail "apt cannot install the package: $(tail -n 5 <<<"$simulated")"
  fi
}

build_and_inspect() {
  local build_dir=$1 work_dir=$2 version=$3
  shift 3
  local loaded=("$@")
  if [ ! -f "$build_dir/CPackConfig.cmake" ]; then
    echo "No CPackConfig.cmake in $build_dir: configure the project first" >&2
    return 1
  fi
  rm -rf "$work_dir"
  mkdir -p "$work_dir/out"
  if ! cpack --config "$build_dir/CPackConfig.cmake" -B "$work_dir/out" >"$work_dir/cpack.log" 2>&1; then
    cat "$work_dir/cpack.log" >&2
    echo "cpack failed (is the tessavo target built?)" >&2
    return 1
  fi
  local debs=("$work_dir"/out/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "Expected exactly one .deb in $work_dir/out, found: ${debs[*]}" >&2
    return 1
  fi
  local deb=${debs[0]}
  echo "Package: $deb"
  dpkg-deb --field "$deb"

  local field
  field=$(dpkg-deb --field "$deb" Package)
  [ "$field" = tessavo ] || fail "Package is '$field', expected tessavo"
  field=$(dpkg-deb --field "$deb" Version)
  [ "$field" = "$version" ] || fail "Version is '$field', expected $version"
  field=$(dpkg-deb --field "$deb" Architecture)
  [ "$field" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$field'"
  field=$(dpkg-deb --field "$deb" Recommends)
  depends_names "$field" | grep -qx fonts-noto-cjk || fail "Recommends '$field' lacks fonts-noto-cjk"
  depends_names "$field" | grep -qx libdecor-0-plugin-1-cairo ||
    fail "Recommends '$field' lacks libdecor-0-plugin-1-cairo (the Wayland title bar)"

  # Every path in the archive belongs under /usr; a rule with an absolute
  # destination would land elsewhere and clash with the system.
  local stray
  stray=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
  [ -z "$stray" ] || fail "files outside /usr: $stray"

  local root="$work_dir/root"
  dpkg-deb -x "$deb" "$root"
  local binary="$root/usr/bin/tessavo"
  if [ ! -x "$binary" ]; then
    fail "usr/bin/tessavo is missing or not executable"
    return 1
  fi

  # dpkg-shlibdeps must have turned each library the binary links into a dependency.
  local depends needed soname path package
  depends=$(dpkg-deb --field "$deb" Depends)
  [ -n "$depends" ] || fail "Depends is empty"
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || fail "the binary links no shared library"
  for soname in $needed; do
    # awk reads to the end: leaving early could kill ldd with SIGPIPE, which
    # pipefail and errexit would turn into a silent end of this script.
    path=$(ldd "$binary" | awk -v so="$soname" '$1 == so && $3 ~ /^\// && !found {print $3; found = 1}')
    if [ -z "$path" ]; then
      fail "ldd cannot resolve $soname"
      continue
    fi
    if ! package=$(owner_of "$path"); then
      fail "no installed package owns $path ($soname)"
      continue
    fi
    depends_names "$depends" | grep -qx "$package" || fail "Depends lacks $package, which provides $soname"
  done
  # The ones it loads when it first needs them, as the dynamic loader finds them.
  for soname in "${loaded[@]}"; do
    path=$(ldconfig -p | awk -v so="$soname" '$1 == so && !found {print $NF; found = 1}')
    if [ -z "$path" ]; then
      fail "the loader finds no $soname"
      continue
    fi
    if ! package=$(owner_of "$path"); then
      fail "no installed package owns $path ($soname)"
      continue
    fi
    depends_names "$depends" | grep -qx "$package" || fail "Depends lacks $package, which provides $soname (loaded at run time)"
  done
  check_installable "$deb"

  local desktop="$root/usr/share/applications/tessavo.desktop"
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the installed entry"
  else
    fail "usr/share/applications/tessavo.desktop is missing"
  fi
  local metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
  if [ ${#metainfo[@]} -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
    fail "expected one file in usr/share/metainfo"
  else
    # Software centres find the data by the file name, which must be the component id.
    local component_id
    component_id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
    [ "$(basename "${metainfo[0]}")" = "$component_id.metainfo.xml" ] ||
      fail "$(basename "${metainfo[0]}") is not named after the component id '$component_id'"
  fi
  # Checks the metadata together with the desktop entry and icons it points to.
  appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree rejects the tree"

  # The entry's Icon= must resolve in the hicolor theme, and each PNG must have
  # the size its folder claims.
  local icon size png dims
  icon=$(sed -n 's/^Icon=//p' "$desktop" 2>/dev/null || true)
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "no scalable icon for Icon=$icon"
  for size in 16 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    if [ ! -f "$png" ]; then
      fail "no ${size}x${size} icon for Icon=$icon"
      continue
    fi
    dims=$(identify -format '%wx%h' "$png")
    [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
  done

  [ "$failures" -eq 0 ]
}

start_installed() {
  local work_dir=$1
  if [ -z "${DISPLAY:-}" ]; then
    echo "DISPLAY is not set: skipping the start of the installed binary"
    return 77
  fi
  local root="$work_dir/root"
  local binary="$root/usr/bin/tessavo" desktop="$root/usr/share/applications/tessavo.desktop"
  if [ ! -x "$binary" ] || [ ! -f "$desktop" ]; then
    echo "No unpacked package in $work_dir: the build step did not run or failed" >&2
    return 1
  fi
  if ! unshare --net true 2>/dev/null; then
    echo "Cannot make a network namespace (unshare --net needs root): skipping, so that nothing is sent out"
    return 77
  fi

  local log="$work_dir/tessavo.log"
  unshare --net "$binary" >"$log" 2>&1 &
  started_pid=$!
  local pid=$started_pid
  # Ends the program if a check below gives up before it exits.
  trap 'kill "$started_pid" 2>/dev/null || true' EXIT

  local window
  if ! window=$(timeout 30 xdotool search --sync --all --pid "$pid" --name '^Tessavo$' | head -n1) ||
    [ -z "$window" ]; then
    cat "$log" >&2
    echo "FAIL: no window named Tessavo appeared within 30 s" >&2
    return 1
  fi
  echo "Window $window"

  # A launcher matches the running window to the entry by the WM_CLASS class.
  local wm_class expected_class
  wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\(.*\)", "\(.*\)"$/\2/p')
  expected_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
  [ "$wm_class" = "$expected_class" ] ||
    fail "window WM_CLASS class '$wm_class' differs from StartupWMClass '$expected_class'"

  "${PYTHON3:-python3}" "$here/../window/xlib.py" close "$window" || fail "could not send the close request"
  local status
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program still runs 20 s after its window was asked to close"
    return 1
  fi
  status=0
  wait "$pid" || status=$?
  trap - EXIT
  [ "$status" -eq 0 ] || {
    cat "$log" >&2
    fail "exit status $status after closing the window, expected 0"
  }
  [ "$failures" -eq 0 ]
}

case "${1:-}" in
  build)
    [ $# -ge 4 ] || { echo "usage: $0 build BUILD_DIR WORK_DIR VERSION [SONAME...]" >&2; exit 2; }
    shift
    build_and_inspect "$@"
    ;;
  start)
    [ $# -eq 2 ] || { echo "usage: $0 start WORK_DIR" >&2; exit 2; }
    start_installed "$2"
    ;;
  *)
    echo "usage: $0 build BUILD_DIR WORK_DIR VERSION [SONAME...] | start WORK_DIR" >&2
    exit 2
    ;;
esac
