// The compressions behind Sha1Transform. Shared by the SHA-1 engine's own
// files only; callers use Sha1Transform.
#ifndef SLICESUM_DIGEST_SHA1_COMPRESS_H
#define SLICESUM_DIGEST_SHA1_COMPRESS_H

#include <cstdint>

// Compresses blocks consecutive 64-byte blocks, from data on (any address),
// into state, leaving in sha1_schedule the last block's words 64 to 79.
using Sha1BlocksFn = void (*)(uint32_t state[5], const uint8_t* data, uint32_t blocks);

// The portable straight-line compression of one block: the reference.
void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64]);

// The processor's own SHA-1 compression, or nullptr when this build or this
// processor has none. Asks the processor each time; callers keep the answer.
// Defined by the file of the processor family this build is for
// (sha1_x86.cpp, sha1_arm.cpp), or by sha1.cpp where there is none.
Sha1BlocksFn Sha1HardwareBlocks();

#if defined(__x86_64__) || defined(_M_X64)
#define SLICESUM_SHA1_X86 1
#elif defined(__aarch64__) && defined(__linux__)
#define SLICESUM_SHA1_ARM 1
#endif

#endif
