// SHA-1 compression on the Armv8 SHA1 instructions (64-bit Arm, Linux).
// Compiled for every aarch64 processor through a function-level target, and
// chosen at run time only where the kernel reports the instructions.
#include "digest/sha1.h"
#include "digest/sha1_compress.h"

#ifdef SLICESUM_SHA1_ARM

#include <arm_neon.h>
#include <sys/auxv.h>

#ifndef HWCAP_SHA1
#define HWCAP_SHA1 (1 << 5)
#endif

namespace {

// Four steps. The instructions keep a in lane 0 of abcd and take e as a
// scalar; e for the next four steps is this group's incoming a rotated by 30.
#define SHA1ARM_FOUR_STEPS(op, m, k)                             \
  do {                                                           \
    const uint32_t e_next = vsha1h_u32(vgetq_lane_u32(abcd, 0)); \
    abcd = op(abcd, e, vaddq_u32((m), (k)));                     \
    e = e_next;                                                  \
  } while (0)

// Schedule words 4k to 4k+3 from the four vectors before them, written over
// the oldest (m0 holds words 4k-16 to 4k-13 on entry).
#define SHA1ARM_EXPAND(m0, m1, m2, m3) ((m0) = vsha1su1q_u32(vsha1su0q_u32((m0), (m1), (m2)), (m3)))

__attribute__((target("+crypto"))) void Sha1BlocksArm(uint32_t state[5], const uint8_t* data,
                                                      uint32_t blocks) {
  const uint32x4_t k0 = vdupq_n_u32(0x5a827999);
  const uint32x4_t k1 = vdupq_n_u32(0x6ed9eba1);
  const uint32x4_t k2 = vdupq_n_u32(0x8f1bbcdc);
  const uint32x4_t k3 = vdupq_n_u32(0xca62c1d6);
  uint32x4_t abcd = vld1q_u32(state);
  uint32_t e = state[4];
  uint32x4_t m0 = vdupq_n_u32(0);
  uint32x4_t m1 = m0;
  uint32x4_t m2 = m0;
  uint32x4_t m3 = m0;

  for (; blocks != 0; --blocks, data += 64) {
    // Lanes in memory order, each word made big-endian.
    m0 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 0)));
    m1 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16)));
    m2 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 32)));
    m3 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 48)));
    const uint32x4_t abcd_in = abcd;
    const uint32_t e_in = e;

    // Steps 0 to 19.
    SHA1ARM_FOUR_STEPS(vsha1cq_u32, m0, k0);
    SHA1ARM_FOUR_STEPS(vsha1cq_u32, m1, k0);
    SHA1ARM_FOUR_STEPS(vsha1cq_u32, m2, k0);
    SHA1ARM_FOUR_STEPS(vsha1cq_u32, m3, k0);
    SHA1ARM_EXPAND(m0, m1, m2, m3);
    SHA1ARM_FOUR_STEPS(vsha1cq_u32, m0, k0);
    // Steps 20 to 39.
    SHA1ARM_EXPAND(m1, m2, m3, m0);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m1, k1);
    SHA1ARM_EXPAND(m2, m3, m0, m1);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m2, k1);
    SHA1ARM_EXPAND(m3, m0, m1, m2);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m3, k1);
    SHA1ARM_EXPAND(m0, m1, m2, m3);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m0, k1);
    SHA1ARM_EXPAND(m1, m2, m3, m0);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m1, k1);
    // Steps 40 to 59.
    SHA1ARM_EXPAND(m2, m3, m0, m1);
    SHA1ARM_FOUR_STEPS(vsha1mq_u32, m2, k2);
    SHA1ARM_EXPAND(m3, m0, m1, m2);
    SHA1ARM_FOUR_STEPS(vsha1mq_u32, m3, k2);
    SHA1ARM_EXPAND(m0, m1, m2, m3);
    SHA1ARM_FOUR_STEPS(vsha1mq_u32, m0, k2);
    SHA1ARM_EXPAND(m1, m2, m3, m0);
    SHA1ARM_FOUR_STEPS(vsha1mq_u32, m1, k2);
    SHA1ARM_EXPAND(m2, m3, m0, m1);
    SHA1ARM_FOUR_STEPS(vsha1mq_u32, m2, k2);
    // Steps 60 to 79.
    SHA1ARM_EXPAND(m3, m0, m1, m2);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m3, k3);
    SHA1ARM_EXPAND(m0, m1, m2, m3);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m0, k3);
    SHA1ARM_EXPAND(m1, m2, m3, m0);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m1, k3);
    SHA1ARM_EXPAND(m2, m3, m0, m1);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m2, k3);
    SHA1ARM_EXPAND(m3, m0, m1, m2);
    SHA1ARM_FOUR_STEPS(vsha1pq_u32, m3, k3);

    abcd = vaddq_u32(abcd, abcd_in);
    e += e_in;
  }

  vst1q_u32(state, abcd);
  state[4] = e;
  // Words 64 to 79 of the last block, lane order being slot order, end where
  // the portable compression leaves them.
  vst1q_u32(sha1_schedule + 0, m0);
  vst1q_u32(sha1_schedule + 4, m1);
  vst1q_u32(sha1_schedule + 8, m2);
  vst1q_u32(sha1_schedule + 12, m3);
}

#undef SHA1ARM_EXPAND
#undef SHA1ARM_FOUR_STEPS

}  // namespace

Sha1BlocksFn Sha1HardwareBlocks() {
  return (getauxval(AT_HWCAP) & HWCAP_SHA1) != 0 ? Sha1BlocksArm : nullptr;
}

#endif
