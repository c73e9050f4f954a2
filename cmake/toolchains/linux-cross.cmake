# Shared by the Linux cross toolchains: Debian's cross compiler for the
# triplet slicesum_triplet, zlib from Debian's package for that architecture,
# and the tests under slicesum_qemu.
#
# zlib is found where multiarch installs it (zlib1g-dev:ARCH), or where
# scripts/cross-sysroot ARCH unpacked it (SLICESUM_CROSS_SYSROOT) when
# multiarch cannot install it.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${slicesum_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${slicesum_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${slicesum_triplet} ${SLICESUM_CROSS_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib linked in, so that qemu needs only the cross C and C++ libraries.
set(ZLIB_USE_STATIC_LIBS ON)

find_program(SLICESUM_QEMU ${slicesum_qemu} NO_CMAKE_FIND_ROOT_PATH)
if(SLICESUM_QEMU)
  # The library path keeps the cross libraries first even where libraries of
  # the same architecture from multiarch packages sit in /lib/<triplet>.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SLICESUM_QEMU} -L /usr/${slicesum_triplet}
                                    -E LD_LIBRARY_PATH=/usr/${slicesum_triplet}/lib)
endif()
