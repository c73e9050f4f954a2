# Cross-compiles for Linux on 64-bit Arm with Debian's g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64-static, whose default processor has the
# SHA1 instructions, so both SHA-1 compressions run.
#
# zlib comes from Debian's arm64 package: installed through multiarch
# (zlib1g-dev:arm64), or unpacked into SLICESUM_CROSS_SYSROOT by
# scripts/cross-sysroot arm64 where multiarch cannot install it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${SLICESUM_CROSS_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib linked in, so that qemu needs only the cross C and C++ libraries.
set(ZLIB_USE_STATIC_LIBS ON)

find_program(SLICESUM_QEMU_AARCH64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(SLICESUM_QEMU_AARCH64)
  # The library path keeps the cross libraries first even where aarch64
  # libraries from multiarch packages sit in /lib/aarch64-linux-gnu.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SLICESUM_QEMU_AARCH64} -L /usr/aarch64-linux-gnu
                                    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
endif()
