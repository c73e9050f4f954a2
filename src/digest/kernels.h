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

// The processor family's selector: fills kernels with what this processor
// can run best and returns true, or returns false where it lacks the
// instructions. Every family's file defines it (x86/kernels.cpp,
// arm/kernels.cpp, and generic/kernels.cpp for the builds without one),
// and CMake compiles the one for the build's processor; only dispatch.cpp
// calls it.
bool SelectProcessorKernels(DigestKernels* kernels);

// The dispatched kernels (dispatch.cpp), what the engines call.
void Sha1CompressBlocks(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressBlocks(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                           uint32_t blocks);

#endif
