# Cross-compiles for Linux on s390x, a big-endian processor, with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x-static.
#
# zlib comes from Debian's s390x package: installed through multiarch
# (zlib1g-dev:s390x), or unpacked into SLICESUM_CROSS_SYSROOT by
# scripts/cross-sysroot s390x where multiarch cannot install it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu ${SLICESUM_CROSS_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib linked in, so that qemu needs only the cross C and C++ libraries.
set(ZLIB_USE_STATIC_LIBS ON)

find_program(SLICESUM_QEMU_S390X qemu-s390x-static NO_CMAKE_FIND_ROOT_PATH)
if(SLICESUM_QEMU_S390X)
  # The library path keeps the cross libraries first even where s390x
  # libraries from multiarch packages sit in /lib/s390x-linux-gnu.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SLICESUM_QEMU_S390X} -L /usr/s390x-linux-gnu
                                    -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib)
endif()
