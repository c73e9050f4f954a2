// The block kernels behind the engines, and how the dispatcher finds them.
// Only the files of src/digest include it.
#ifndef SLICESUM_DIGEST_KERNELS_H
#define SLICESUM_DIGEST_KERNELS_H

#include <cstdint>

// Each kernel compresses blocks (at least 1) consecutive 64-byte blocks from
// data on (any address) and leaves in sha1_schedule the last block's words 64 to 79.
using Sha1BlocksFn = void (*)(uint32_t state[5], const uint8_t* data, uint32_t blocks);
// MD5 and SHA-1 over the same blocks, each into its own chaining value.
using Md5Sha1BlocksFn = void (*)(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                                 uint32_t blocks);

struct DigestKernels {
  Sha1BlocksFn sha1_blocks;
  Md5Sha1BlocksFn md5_sha1_blocks;
  const char* name;  // what runs, for the tests' reports
};

// The portable kernels, which every processor can run.
void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64]);  // sha1.cpp: the reference
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1BlocksPortable(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                           uint32_t blocks);  // md5_sha1_portable.cpp

// Each processor family's selector, at the end of its kernels' file: fills
// kernels with what this processor can run and returns true, or returns
// false where it lacks the instructions. Only dispatch.cpp calls them.
bool X86SelectKernels(DigestKernels* kernels);  // x86_kernels.cpp
bool ArmSelectKernels(DigestKernels* kernels);  // arm_kernels.cpp

// The dispatched kernels (dispatch.cpp), what the engines call.
void Sha1CompressBlocks(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressBlocks(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                           uint32_t blocks);

// How the kernels with SHA-1 on vector instructions lay MD5's sixteen groups
// of four steps beside SHA-1's twenty groups of four: every fourth MD5 group
// gets two SHA-1 groups after it, the others one, so both chains advance
// together and the out-of-order core always has SHA-1 work at hand while
// MD5 waits. M(n) and S(n) expand MD5 group n and SHA-1 group n.
// clang-format off
#define MD5_BESIDE_SHA1_GROUPS(M, S)                              \
  M(0); S(0); S(1); M(1); S(2); M(2); S(3); M(3); S(4);           \
  M(4); S(5); S(6); M(5); S(7); M(6); S(8); M(7); S(9);           \
  M(8); S(10); S(11); M(9); S(12); M(10); S(13); M(11); S(14);    \
  M(12); S(15); S(16); M(13); S(17); M(14); S(18); M(15); S(19)
// clang-format on

#endif
