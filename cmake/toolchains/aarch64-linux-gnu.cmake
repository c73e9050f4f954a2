# Cross-compiles for Linux on 64-bit Arm with Debian's g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64-static, whose default processor has the
# SHA1 instructions, so both SHA-1 compressions run. zlib: zlib1g-dev:arm64,
# or scripts/cross-sysroot arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(slicesum_triplet aarch64-linux-gnu)
set(slicesum_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
