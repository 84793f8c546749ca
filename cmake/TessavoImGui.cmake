# Dear ImGui, compiled here from Debian's source package (scripts/imgui-source.sh
# fetches it) as one static library that both the Linux and the Windows build
# use: the core, the FreeType font loader, the std::string helpers, the GLFW
# back end and both OpenGL renderers (3 with shaders, 2 with the fixed-function
# pipeline of legacy contexts), with 32-bit characters and without the obsolete
# API.
# No example application and none of ImGui's fonts are built in.
set(tessavo_imgui_version "1.92.2b")
# Where scripts/imgui-source.sh unpacks it, taken when it is there.
include(${CMAKE_CURRENT_LIST_DIR}/TessavoSourceCache.cmake)
tessavo_cached_source(tessavo_imgui_default_dir "imgui-${tessavo_imgui_version}" imgui.h)
set(TESSAVO_IMGUI_DIR "${tessavo_imgui_default_dir}" CACHE PATH
    "Dear ImGui ${tessavo_imgui_version} source tree (Debian's imgui 1.92.2b+ds-1 unpacked; scripts/imgui-source.sh puts it in ~/.cache/tessavo/imgui-${tessavo_imgui_version})")

set(tessavo_imgui_header "${TESSAVO_IMGUI_DIR}/imgui.h")
if(NOT TESSAVO_IMGUI_DIR OR NOT EXISTS "${tessavo_imgui_header}")
  message(FATAL_ERROR "Dear ImGui ${tessavo_imgui_version} not found (TESSAVO_IMGUI_DIR='${TESSAVO_IMGUI_DIR}'). "
                      "scripts/run and scripts/test fetch Debian's imgui 1.92.2b+ds-1 source into "
                      "~/.cache/tessavo/imgui-${tessavo_imgui_version}; or unpack a copy of that version and "
                      "configure with -DTESSAVO_IMGUI_DIR=/path/to/it.")
endif()
file(STRINGS "${tessavo_imgui_header}" tessavo_imgui_version_line REGEX "^#define IMGUI_VERSION +\"")
string(REGEX REPLACE "^#define IMGUI_VERSION +\"([^\"]*)\".*" "\\1" tessavo_imgui_found "${tessavo_imgui_version_line}")
if(NOT tessavo_imgui_found STREQUAL tessavo_imgui_version)
  message(FATAL_ERROR "TESSAVO_IMGUI_DIR (${TESSAVO_IMGUI_DIR}) holds Dear ImGui '${tessavo_imgui_found}'; "
                      "Tessavo is built with exactly ${tessavo_imgui_version} (Debian's imgui 1.92.2b+ds-1).")
endif()

set(tessavo_imgui_src "${TESSAVO_IMGUI_DIR}")
add_library(tessavo_imgui STATIC
  "${tessavo_imgui_src}/imgui.cpp"
  "${tessavo_imgui_src}/imgui_draw.cpp"
  "${tessavo_imgui_src}/imgui_tables.cpp"
  "${tessavo_imgui_src}/imgui_widgets.cpp"
  "${tessavo_imgui_src}/misc/cpp/imgui_stdlib.cpp"
  "${tessavo_imgui_src}/misc/freetype/imgui_freetype.cpp"
  "${tessavo_imgui_src}/backends/imgui_impl_glfw.cpp"
  "${tessavo_imgui_src}/backends/imgui_impl_opengl3.cpp"
  "${tessavo_imgui_src}/backends/imgui_impl_opengl2.cpp"
)
target_include_directories(tessavo_imgui SYSTEM PUBLIC
  "${tessavo_imgui_src}" "${tessavo_imgui_src}/misc/cpp" "${tessavo_imgui_src}/misc/freetype")
target_compile_definitions(tessavo_imgui PUBLIC
  IMGUI_USE_WCHAR32 IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_ENABLE_FREETYPE IMGUI_DISABLE_DEFAULT_FONT)
target_link_libraries(tessavo_imgui PUBLIC Freetype::Freetype glfw OpenGL::GL)
if(WIN32)
  # The input method's candidate window follows the focused field through
  # ImGui's own IMM32 hook, which MinGW builds leave out unless asked.
  target_compile_definitions(tessavo_imgui PRIVATE IMGUI_ENABLE_WIN32_DEFAULT_IME_FUNCTIONS)
  target_link_libraries(tessavo_imgui PUBLIC imm32)
endif()
