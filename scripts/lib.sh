# Shared by scripts/run and scripts/test: package checks and the build.
# shellcheck shell=bash

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(
  cmake ninja-build g++ pkg-config ca-certificates dpkg-dev xz-utils patch
  libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0
  libwayland-bin libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev
  libxcursor-dev libxi-dev libxinerama-dev
  libfreetype-dev libfontconfig-dev libx11-dev libxrandr-dev libsystemd-dev fonts-dejavu-core fonts-noto-cjk
  libcurl4-openssl-dev googletest libgtest-dev libbenchmark-dev
)
test_packages=(
  python3 openssl util-linux xvfb xauth xdotool xclip x11-utils x11-xserver-utils imagemagick
  desktop-file-utils appstream dpkg-dev file dbus-daemon python3-dbus python3-gi fonts-droid-fallback
  dbus at-spi2-core python3-pyatspi orca
  weston wl-clipboard libdecor-0-plugin-1-cairo xwayland
)
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 nsis zip unzip osslsigncode dpkg-dev xz-utils
)
analysis_packages=(
  clang clang-tidy libclang-rt-14-dev llvm valgrind
)

missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
      printf '%s\n' "$pkg"
    fi
  done
}

# Installs what is missing when run as root; otherwise says what to run.
ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "These packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
}

# shellcheck source=scripts/debian-source.sh
source "$repo_root/scripts/debian-source.sh"
# shellcheck source=scripts/imgui-source.sh
source "$repo_root/scripts/imgui-source.sh"
# shellcheck source=scripts/glfw-source.sh
source "$repo_root/scripts/glfw-source.sh"

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1 imgui glfw
  shift
  imgui=$(ensure_imgui_source)
  glfw=$(ensure_glfw_source)
  cmake -S "$repo_root" -B "$dir" -G Ninja -DTESSAVO_IMGUI_DIR="$imgui" -DTESSAVO_GLFW_DIR="$glfw" "$@" >/dev/null
  cmake --build "$dir"
}
