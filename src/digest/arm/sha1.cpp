// The 64-bit Arm kernel "sha1": SHA-1 on the Armv8 SHA1 instructions, alone
// and beside scalar MD5, with the CRC-32 folded by PMULL beside both, for the Cortex-A53, A55, A72
// and later cores that have the cryptographic extension (the Raspberry Pi 4's and 5's do not).
#include <arm_neon.h>

#include <cstddef>
#include <utility>

#include "digest/arm/kernels.h"
#include "digest/internal.h"
#include "digest/sha1_rounds.h"

// The instructions these functions use, where the compiler would otherwise
// refuse them; no other function of the program is built with them.
#define SLICESUM_KERNEL_TARGET __attribute__((target("+crypto")))

#include "digest/arm/pmull_crc32.h"
#include "digest/sha_instruction_loops.h"

namespace {

// SHA-1 in the vector unit. The instructions keep a in lane 0 of abcd and
// take e as a scalar; e for the next four steps is this group's incoming a
// rotated by 30. The message vectors m[0] to m[3] are a circular window of
// four: group g takes its four words from m[g % 4], made over the oldest
// from group 4 on.
struct Sha1Arm {
  uint32x4_t abcd;
  uint32_t e;
  uint32x4_t m[4];
  uint32x4_t k[4];  // each round's constant in every lane

  SLICESUM_KERNEL_TARGET explicit Sha1Arm(const uint32_t state[5])
      : abcd(vld1q_u32(state)),
        e(state[4]),
        m{vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0)},
        k{vdupq_n_u32(sha1_rounds::kConstant[0]), vdupq_n_u32(sha1_rounds::kConstant[1]),
          vdupq_n_u32(sha1_rounds::kConstant[2]), vdupq_n_u32(sha1_rounds::kConstant[3])} {}

  // Lanes in memory order, each word made big-endian.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void LoadBlock(const uint8_t* p) {
    for (int i = 0; i < 4; ++i) m[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p + 16 * i)));
  }

  // Steps 4G to 4G + 3, with the function and constant of their round.
  template <int G>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Group() {
    constexpr int kRound = G / 5;
    if constexpr (G >= 4) {
      m[G % 4] =
          vsha1su1q_u32(vsha1su0q_u32(m[G % 4], m[(G + 1) % 4], m[(G + 2) % 4]), m[(G + 3) % 4]);
    }
    const uint32_t e_next = vsha1h_u32(vgetq_lane_u32(abcd, 0));
    const uint32x4_t words = vaddq_u32(m[G % 4], k[kRound]);
    if constexpr (kRound == 0) {
      abcd = vsha1cq_u32(abcd, e, words);
    } else if constexpr (kRound == 2) {
      abcd = vsha1mq_u32(abcd, e, words);
    } else {
      abcd = vsha1pq_u32(abcd, e, words);
    }
    e = e_next;
  }

  // What the end of a block adds back: the chaining value as it began.
  struct Start {
    uint32x4_t abcd;
    uint32_t e;
  };
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE Start BlockStart() const { return {abcd, e}; }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void EndBlock(Start start) {
    abcd = vaddq_u32(abcd, start.abcd);
    e += start.e;
  }

  // The state, and words 64 to 79 of the last block (lane order being slot
  // order) where the portable compression leaves them.
  SLICESUM_KERNEL_TARGET void Store(uint32_t state[5]) const {
    vst1q_u32(state, abcd);
    state[4] = e;
    for (int i = 0; i < 4; ++i) vst1q_u32(sha1_schedule + 4 * i, m[i]);
  }
};

}  // namespace

SLICESUM_KERNEL_TARGET
void Sha1CompressArmSha1(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  sha_instruction_loops::Sha1Blocks<Sha1Arm>(state, data, blocks);
}

// Not measured on Arm hardware; tested under qemu.
SLICESUM_KERNEL_TARGET
void Md5Sha1CompressArmSha1(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                            uint32_t blocks) {
  sha_instruction_loops::Md5Sha1Blocks<Sha1Arm>(md5_state, sha1_state, data, blocks);
}

// Not measured on Arm hardware; tested under qemu.
SLICESUM_KERNEL_TARGET
uint32_t Md5Sha1Crc32CompressArmSha1(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                     const uint8_t* data, uint32_t blocks) {
  PmullCrc32 lanes(crc);
  sha_instruction_loops::Md5Sha1Blocks<Sha1Arm>(md5_state, sha1_state, lanes, data, blocks);
  return lanes.Value();
}
