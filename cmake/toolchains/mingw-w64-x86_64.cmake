# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads
# flavour): g++-mingw-w64-x86-64-posix; libdeflate built from Debian's source
# package by scripts/cross-sysroot windows (SLICESUM_CROSS_SYSROOT), zlib from
# libz-mingw-w64-dev.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SLICESUM_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable stands alone: no MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)
set(SLICESUM_LIBDEFLATE_STATIC ON)

# The tests run under Wine.
find_program(SLICESUM_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(SLICESUM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SLICESUM_WINE})
endif()
