# Cross-compiles for Linux on s390x, a big-endian processor, with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x-static. zlib:
# zlib1g-dev:s390x, or scripts/cross-sysroot s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(slicesum_triplet s390x-linux-gnu)
set(slicesum_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
