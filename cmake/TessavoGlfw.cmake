# GLFW, compiled here from Debian's source package (scripts/glfw-source.sh
# fetches it) as one static library for both the Linux and the Windows build.
# On Linux it carries both the X11 and the Wayland back end and picks one at
# run time (src/shell/glfw_session.cpp says which); the Wayland libraries,
# xkbcommon, libdecor and EGL are loaded at run time, so the package names
# them (packaging/CMakeLists.txt).
set(tessavo_glfw_version "3.4")
include(${CMAKE_CURRENT_LIST_DIR}/TessavoSourceCache.cmake)
tessavo_cached_source(tessavo_glfw_default_dir "glfw-${tessavo_glfw_version}" include/GLFW/glfw3.h)
set(TESSAVO_GLFW_DIR "${tessavo_glfw_default_dir}" CACHE PATH
    "GLFW ${tessavo_glfw_version} source tree (Debian's glfw3 3.4-3 unpacked; scripts/glfw-source.sh puts it in ~/.cache/tessavo/glfw-${tessavo_glfw_version})")

set(tessavo_glfw_header "${TESSAVO_GLFW_DIR}/include/GLFW/glfw3.h")
if(NOT TESSAVO_GLFW_DIR OR NOT EXISTS "${tessavo_glfw_header}")
  message(FATAL_ERROR "GLFW ${tessavo_glfw_version} not found (TESSAVO_GLFW_DIR='${TESSAVO_GLFW_DIR}'). "
                      "scripts/run and scripts/test fetch Debian's glfw3 3.4-3 source into "
                      "~/.cache/tessavo/glfw-${tessavo_glfw_version}; or unpack a copy of that version and "
                      "configure with -DTESSAVO_GLFW_DIR=/path/to/it.")
endif()
file(STRINGS "${tessavo_glfw_header}" tessavo_glfw_version_lines
     REGEX "^#define GLFW_VERSION_(MAJOR|MINOR|REVISION) +[0-9]+")
string(REGEX REPLACE "[^;]*GLFW_VERSION_[A-Z]+ +([0-9]+)[^;]*" "\\1" tessavo_glfw_found "${tessavo_glfw_version_lines}")
string(REPLACE ";" "." tessavo_glfw_found "${tessavo_glfw_found}")
if(NOT tessavo_glfw_found VERSION_EQUAL "${tessavo_glfw_version}.0")
  message(FATAL_ERROR "TESSAVO_GLFW_DIR (${TESSAVO_GLFW_DIR}) holds GLFW '${tessavo_glfw_found}'; "
                      "Tessavo is built with exactly ${tessavo_glfw_version}.0 (Debian's glfw3 3.4-3).")
endif()

set(GLFW_BUILD_EXAMPLES OFF CACHE INTERNAL "")
set(GLFW_BUILD_TESTS OFF CACHE INTERNAL "")
set(GLFW_BUILD_DOCS OFF CACHE INTERNAL "")
set(GLFW_INSTALL OFF CACHE INTERNAL "")
set(GLFW_LIBRARY_TYPE STATIC CACHE INTERNAL "")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(GLFW_BUILD_X11 ON CACHE INTERNAL "")
  set(GLFW_BUILD_WAYLAND ON CACHE INTERNAL "")
endif()
add_subdirectory("${TESSAVO_GLFW_DIR}" "${CMAKE_BINARY_DIR}/glfw" EXCLUDE_FROM_ALL SYSTEM)

if(GLFW_BUILD_WAYLAND)
  # The changes to GLFW's Wayland code, made to copies in the build tree:
  # see each patch's own description.
  set(tessavo_glfw_patches
    "${CMAKE_CURRENT_LIST_DIR}/patches/glfw-3.4-static-cursor-timer.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/glfw-3.4-first-frame-scale.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/glfw-3.4-cursor-theme-thread.patch")
  set(tessavo_glfw_patched_files wl_window.c wl_init.c)
  set(tessavo_glfw_patched "${CMAKE_BINARY_DIR}/glfw-patched")
  find_program(TESSAVO_PATCH_PROGRAM patch DOC "patch(1), which applies the patches to GLFW's Wayland code")
  if(NOT TESSAVO_PATCH_PROGRAM)
    message(FATAL_ERROR "patch(1) is needed to build GLFW's Wayland back end (Debian package patch)")
  endif()
  file(REMOVE_RECURSE "${tessavo_glfw_patched}/work")
  file(MAKE_DIRECTORY "${tessavo_glfw_patched}/work/src")
  foreach(tessavo_glfw_file IN LISTS tessavo_glfw_patched_files)
    file(COPY_FILE "${TESSAVO_GLFW_DIR}/src/${tessavo_glfw_file}" "${tessavo_glfw_patched}/work/src/${tessavo_glfw_file}")
  endforeach()
  foreach(tessavo_glfw_patch IN LISTS tessavo_glfw_patches)
    execute_process(COMMAND "${TESSAVO_PATCH_PROGRAM}" -p1 --quiet --forward -i "${tessavo_glfw_patch}"
                    WORKING_DIRECTORY "${tessavo_glfw_patched}/work" RESULT_VARIABLE tessavo_glfw_patch_result
                    OUTPUT_VARIABLE tessavo_glfw_patch_output ERROR_VARIABLE tessavo_glfw_patch_output)
    if(NOT tessavo_glfw_patch_result EQUAL 0)
      message(FATAL_ERROR "${tessavo_glfw_patch} does not apply to ${TESSAVO_GLFW_DIR}/src:\n"
                          "${tessavo_glfw_patch_output}")
    endif()
  endforeach()
  get_target_property(tessavo_glfw_sources glfw SOURCES)
  foreach(tessavo_glfw_file IN LISTS tessavo_glfw_patched_files)
    # Copied on only when it changed, so that a configure rebuilds nothing.
    file(COPY_FILE "${tessavo_glfw_patched}/work/src/${tessavo_glfw_file}" "${tessavo_glfw_patched}/${tessavo_glfw_file}"
         ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TESSAVO_GLFW_DIR}/src/${tessavo_glfw_file}")
    string(REPLACE "." "\\." tessavo_glfw_pattern "${tessavo_glfw_file}")
    list(TRANSFORM tessavo_glfw_sources REPLACE "^${tessavo_glfw_pattern}$" "${tessavo_glfw_patched}/${tessavo_glfw_file}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tessavo_glfw_patches})
  set_property(TARGET glfw PROPERTY SOURCES ${tessavo_glfw_sources})
endif()
