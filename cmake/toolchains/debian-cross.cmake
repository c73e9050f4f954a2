# Cross-compiles for Linux on one of Debian's architectures, SLICESUM_ARCH
# by Debian's name (the presets set it), with Debian's cross compiler for it;
# the tests run under qemu-user-static (32-bit x86 on the host's own
# processor where it can). zlib and libdeflate are found where
# multiarch installs them (libdeflate-dev:ARCH) or where scripts/cross-sysroot
# ARCH put them (SLICESUM_CROSS_SYSROOT), and linked in, so that qemu needs
# only the cross compiler's C and C++ libraries.
#
# The architectures and their names: cmake/architectures.txt.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../architectures.txt slicesum_debian_architectures
     REGEX "^[a-z]")

# The try-compile projects read this file again; they need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SLICESUM_ARCH SLICESUM_CROSS_SYSROOT)

set(slicesum_entry "")
foreach(line IN LISTS slicesum_debian_architectures)
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 arch)
  if(arch STREQUAL "${SLICESUM_ARCH}")
    set(slicesum_entry ${fields})
  endif()
endforeach()
if(NOT slicesum_entry)
  message(FATAL_ERROR "SLICESUM_ARCH must name one of Debian's architectures here "
                      "(${slicesum_debian_architectures}), not '${SLICESUM_ARCH}'")
endif()
list(GET slicesum_entry 1 CMAKE_SYSTEM_PROCESSOR)
list(GET slicesum_entry 2 slicesum_triplet)
list(GET slicesum_entry 3 CMAKE_LIBRARY_ARCHITECTURE)
list(GET slicesum_entry 4 slicesum_qemu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${slicesum_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${slicesum_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${slicesum_triplet} ${SLICESUM_CROSS_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ZLIB_USE_STATIC_LIBS ON)
set(SLICESUM_LIBDEFLATE_STATIC ON)

# 32-bit x86 programs run on an x86-64 host's own processor where its kernel
# takes them (Debian's kernels do): through the cross C library's loader,
# some six times faster than under qemu, which serves where it does not.
set(slicesum_loader /usr/${slicesum_triplet}/lib/ld-linux.so.2)
if(SLICESUM_ARCH STREQUAL "i386" AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64)$"
   AND EXISTS ${slicesum_loader})
  execute_process(COMMAND ${slicesum_loader} --version RESULT_VARIABLE slicesum_loader_failed
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT slicesum_loader_failed)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${slicesum_loader} --library-path /usr/${slicesum_triplet}/lib)
  endif()
endif()

find_program(SLICESUM_QEMU ${slicesum_qemu} NO_CMAKE_FIND_ROOT_PATH)
if(SLICESUM_QEMU AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # The library path keeps the cross libraries first even where libraries of
  # the same architecture from multiarch packages sit in /lib/<triplet>.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SLICESUM_QEMU} -L /usr/${slicesum_triplet}
                                    -E LD_LIBRARY_PATH=/usr/${slicesum_triplet}/lib)
endif()
