// The kernels behind the engines, and how the dispatcher finds them. Only
// the files of src/digest include it (and, through internal.h, the tests and
// benchmarks).
//
// The words of this folder, one thing each:
//   block       64 bytes of message, at any address.
//   compress    fold whole blocks into a chaining value (`state`):
//               Md5Body (MD5 alone, always in portable code), Sha1Transform
//               (one block, through the active kernel) and the kernels.
//   kernel      one named way of compressing runs of blocks: SHA-1 alone
//               (`sha1`) and MD5 beside SHA-1 over the same blocks
//               (`md5_sha1`), named after what it needs of the processor:
//               "sha-ni", "bmi2", "sse2", "sha1", "neon", and "portable",
//               which needs nothing. A kernel may also run the CRC-32 of
//               the blocks in the same loop (`md5_sha1_crc32`), folded
//               in vector lanes (crc32_fold.h); the driver's CRC engine
//               takes every byte such a loop does not.
//   family      the processors one folder's kernels are for: x86/, arm/,
//               and generic/, which has none. Each kernel is in a file of
//               its own there; the family's selector (select.cpp) lists
//               them.
//   lane kernel one named way of hashing many whole messages side by side
//               in vector lanes (md5_sha1_many.h): "avx512", "avx2", and
//               "portable", which hashes them one after another.
//   dispatcher  dispatch.cpp: at the first compression it takes the best
//               kernel the processor can run, and at the first call for
//               many messages the best lane kernel; tests and benchmarks
//               may choose others by name.
#ifndef SLICESUM_DIGEST_KERNELS_H
#define SLICESUM_DIGEST_KERNELS_H

#include <cstdint>

#include "digest/md5_sha1_many.h"

// Compresses blocks (at least 1) consecutive blocks from data on, and leaves
// in sha1_schedule the last block's schedule words 64 to 79.
using Sha1CompressFn = void (*)(uint32_t state[5], const uint8_t* data, uint32_t blocks);
// MD5 and SHA-1 over the same blocks, each into its own chaining value, with
// the same sha1_schedule after it.
using Md5Sha1CompressFn = void (*)(uint32_t md5_state[4], uint32_t sha1_state[5],
                                   const uint8_t* data, uint32_t blocks);

// MD5 and SHA-1 as above, and the CRC-32 of the same blocks continued from
// crc (zlib's convention: the CRC so far, 0 before any byte); returns it.
using Md5Sha1Crc32CompressFn = uint32_t (*)(uint32_t md5_state[4], uint32_t sha1_state[5],
                                            uint32_t crc, const uint8_t* data, uint32_t blocks);

struct DigestKernel {
  const char* name;   // as above
  const char* needs;  // what the processor must have, in words, for reports
  Sha1CompressFn sha1;
  Md5Sha1CompressFn md5_sha1;
  bool usable;  // this processor (and its system) can run it
  // Null where the kernel, or this processor, has no CRC-32 in the loop.
  Md5Sha1Crc32CompressFn md5_sha1_crc32;
};

// The most kernels one family has, the portable one not counted.
constexpr int kMaxFamilyKernels = 7;

// The family's selector: writes every kernel of the build's family, best
// first, each marked usable or not from what the processor and the system
// report, and returns their number. CMake compiles the one family's; only
// dispatch.cpp calls it.
int FamilyKernels(DigestKernel kernels[kMaxFamilyKernels]);

// Md5Sha1HashMany through one lane kernel.
using Md5Sha1ManyFn = void (*)(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests);

struct LaneKernel {
  const char* name;   // as above
  const char* needs;  // what the processor must have, in words, for reports
  Md5Sha1ManyFn many;
  int lanes;  // messages side by side
  // What one block of every lane costs, against one block of one message
  // on the single-stream kernels, in hundredths; 0 for the portable one,
  // which has no lanes to pay.
  int block_cost;
  bool usable;  // this processor (and its system) can run it
  // Each message's CRC-32 over its whole blocks comes with its digests.
  bool folds_crc32;
};

// The most lane kernels one family has, the portable one not counted.
constexpr int kMaxFamilyLaneKernels = 3;

// The family's lane selector, like FamilyKernels: every lane kernel of the
// build's family, best first, each marked usable or not.
int FamilyLaneKernels(LaneKernel kernels[kMaxFamilyLaneKernels]);

// The portable lane kernel: each message after the other, through the
// active kernel.
void Md5Sha1HashManyPortable(const Md5Sha1Message* messages, int count, Md5Sha1Digests* digests);

// The portable kernel, which every processor runs: SHA-1 alone is the
// reference compression (sha1.cpp), MD5 beside it md5_sha1_portable.cpp.
void Sha1CompressPortable(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1CompressPortable(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                             uint32_t blocks);

// Through the active kernel (dispatch.cpp): what the engines call.
void Sha1Compress(uint32_t state[5], const uint8_t* data, uint32_t blocks);
void Md5Sha1Compress(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                     uint32_t blocks);
// All three where the active kernel has the CRC-32 in its loop, with *crc
// continued; false, with nothing done, where it has not.
bool Md5Sha1Crc32Compress(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t* crc,
                          const uint8_t* data, uint32_t blocks);

#endif
