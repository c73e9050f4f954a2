// The CRC-32 of a run of blocks in four 128-bit lanes, folded with the
// Armv8 carry-less multiply (PMULL), for the block loop that runs it beside
// MD5 and SHA-1 (the loop header's Crc32 type): the same lanes and
// constants as x86's (x86/clmul_crc32.h, crc32_fold.h). Included by a
// kernel file after it has defined SLICESUM_KERNEL_TARGET, which must allow
// the cryptographic extension.
#ifndef SLICESUM_DIGEST_ARM_PMULL_CRC32_H
#define SLICESUM_DIGEST_ARM_PMULL_CRC32_H

#include <arm_neon.h>

#include <cstdint>

#include "digest/crc32_fold.h"
#include "digest/words.h"

namespace {

struct PmullCrc32 {
  uint64x2_t lane[4];
  uint64x2_t seed;  // ~crc in the first 32 bits until the first block takes it

  SLICESUM_KERNEL_TARGET explicit PmullCrc32(uint32_t crc)
      : lane{vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0)},
        seed(vsetq_lane_u64(static_cast<uint64_t>(~crc), vdupq_n_u64(0), 0)) {}

  // The lane moved on by the distance the constants are for.
  static SLICESUM_KERNEL_TARGET SLICESUM_INLINE uint64x2_t Fold(uint64x2_t x,
                                                                crc32_fold::LaneFold by) {
    const uint64x2_t high_terms = vreinterpretq_u64_p128(
        vmull_p64(vgetq_lane_u64(x, 0), static_cast<poly64_t>(by.for_high_terms)));
    const uint64x2_t low_terms = vreinterpretq_u64_p128(
        vmull_p64(vgetq_lane_u64(x, 1), static_cast<poly64_t>(by.for_low_terms)));
    return veorq_u64(high_terms, low_terms);
  }

  // Lane K takes bytes 16K to 16K + 15 of the block, after its earlier
  // blocks moved on by one block; the first block takes the seed too.
  template <int K>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Take(const uint8_t* block) {
    uint64x2_t data = vreinterpretq_u64_u8(vld1q_u8(block + 16 * K));
    if constexpr (K == 0) {
      data = veorq_u64(data, seed);
      seed = vdupq_n_u64(0);
    }
    lane[K] = veorq_u64(Fold(lane[K], crc32_fold::kFoldBlock), data);
  }

  // The CRC-32 of everything taken: the lanes folded onto the last.
  SLICESUM_KERNEL_TARGET uint32_t Value() const {
    uint64x2_t x = lane[0];
    for (int k = 1; k < 4; ++k) x = veorq_u64(Fold(x, crc32_fold::kFoldLane), lane[k]);
    uint8_t bytes[16];
    vst1q_u8(bytes, vreinterpretq_u8_u64(x));
    return crc32_fold::CrcOfLane(bytes);
  }
};

}  // namespace

#endif
