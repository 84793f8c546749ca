# GLFW's source, as Debian packages it, handed to CMake as TESSAVO_GLFW_DIR:
# both the Linux and the Windows build compile it (cmake/TessavoGlfw.cmake).
# Debian 12 has only 3.3.8, which has no Wayland back end. Sourced after
# debian-source.sh.
# shellcheck shell=bash

ensure_glfw_source() {
  ensure_debian_source glfw3 3.4-3 glfw-3.4 TESSAVO_GLFW_DIR \
    8fc111aa8b444731c84b7630388be8e94919824d6efd181763223f57181d36c1 \
    glfw3_3.4.orig.tar.gz c038d34200234d071fae9345bc455e4a8f2f544ab60150765d7704e08f3dac01
}
