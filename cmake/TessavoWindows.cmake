# Windows builds: one self-contained exe that imports only system DLLs, so
# the C and C++ runtimes, winpthread and every dependency are linked in.
enable_language(RC)
add_link_options(-static -static-libgcc -static-libstdc++)

# Reproducible builds: two builds of the same sources give the same bytes,
# wherever the source and build trees lie and whenever they are built. No
# build path enters the objects, the linker writes no time stamp into the PE
# header, and the shipped exe's header and the packed files carry
# SOURCE_DATE_EPOCH as their time (by default the last commit's, else a fixed
# day; see packaging/windows).
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
add_link_options(-Wl,--no-insert-timestamp)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TESSAVO_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE TESSAVO_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE tessavo_git_status)
  if(NOT tessavo_git_status EQUAL 0 OR NOT TESSAVO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(TESSAVO_SOURCE_DATE_EPOCH 1767225600)  # 2026-01-01 00:00 UTC
  endif()
endif()

# The named mutex the program holds while it runs, which the installer and
# uninstaller look for (in the session's namespace).
set(TESSAVO_RUNNING_MUTEX "TessavoRunning")
# The dependencies are static archives; curl's package file pulls OpenSSL in.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TESSAVO_PUBLISHER "The Tessavo developers")
set(tessavo_windows_dir "${PROJECT_SOURCE_DIR}/packaging/windows")
set(tessavo_windows_out "${CMAKE_BINARY_DIR}/windows-resources")

# The multi-size icon, packed from the PNGs the Linux package installs.
set(tessavo_icon_sizes 16 32 48 64 128 256)
list(TRANSFORM tessavo_icon_sizes PREPEND "${PROJECT_SOURCE_DIR}/packaging/icons/tessavo-"
     OUTPUT_VARIABLE tessavo_icon_pngs)
list(TRANSFORM tessavo_icon_pngs APPEND ".png")
set(TESSAVO_ICON "${tessavo_windows_out}/tessavo.ico")
add_custom_command(OUTPUT "${TESSAVO_ICON}"
  COMMAND ${Python3_EXECUTABLE} "${tessavo_windows_dir}/make_ico.py" "${TESSAVO_ICON}" ${tessavo_icon_pngs}
  DEPENDS "${tessavo_windows_dir}/make_ico.py" ${tessavo_icon_pngs}
  COMMENT "Packing the Windows icon")
add_custom_target(tessavo_windows_icon DEPENDS "${TESSAVO_ICON}")

set(TESSAVO_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," TESSAVO_VERSION_COMMAS "${TESSAVO_VERSION_QUAD}")
set(TESSAVO_MANIFEST "${tessavo_windows_out}/tessavo.exe.manifest")
configure_file("${tessavo_windows_dir}/tessavo.exe.manifest" "${TESSAVO_MANIFEST}" @ONLY)
set(TESSAVO_WINDOWS_RC "${tessavo_windows_out}/tessavo.rc")
configure_file("${tessavo_windows_dir}/tessavo.rc.in" "${TESSAVO_WINDOWS_RC}" @ONLY)
set_source_files_properties("${TESSAVO_WINDOWS_RC}" PROPERTIES
  OBJECT_DEPENDS "${TESSAVO_ICON};${TESSAVO_MANIFEST}")

# tessavo_windows_program(target): a GUI-subsystem program (no console window)
# carrying the icon, version information and manifest.
function(tessavo_windows_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
  target_sources(${target} PRIVATE "${TESSAVO_WINDOWS_RC}")
  add_dependencies(${target} tessavo_windows_icon)
endfunction()
