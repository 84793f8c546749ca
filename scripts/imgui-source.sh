# Dear ImGui's source, as Debian packages it (the "+ds" tarball keeps the
# back ends and the FreeType loader), handed to CMake as TESSAVO_IMGUI_DIR.
# Debian 12 has only 1.86. Sourced after debian-source.sh.
# shellcheck shell=bash

ensure_imgui_source() {
  ensure_debian_source imgui 1.92.2b+ds-1 imgui-1.92.2b TESSAVO_IMGUI_DIR \
    0f236215e7c81c0a28122a6f8bfb534c0d9880ba59ebd89f1f096e08442de9f6 \
    imgui_1.92.2b+ds.orig.tar.xz e7bd201d56b5ee90d24d5dac85e5c12f98bdb95410252a62d27b7f89e4566d48
}
