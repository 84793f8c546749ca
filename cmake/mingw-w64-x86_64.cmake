# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads),
# finding libraries only in the MinGW sysroot and in the prefix of Windows
# dependencies built by scripts/build-windows (TESSAVO_WINDOWS_DEPS).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tessavo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tessavo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tessavo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tessavo_mingw}-windres)
set(CMAKE_AR ${tessavo_mingw}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${tessavo_mingw}-ranlib CACHE FILEPATH "Archive indexer")

# try_compile projects read this file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSAVO_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${tessavo_mingw})
if(TESSAVO_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TESSAVO_WINDOWS_DEPS}")
  set(ENV{PKG_CONFIG_LIBDIR} "${TESSAVO_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs the cross-built tests.
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE STRING "Runs Windows programs on the build machine")
