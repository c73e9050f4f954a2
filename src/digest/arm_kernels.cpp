// The 64-bit Arm kernels (Linux): SHA-1 on the Armv8 SHA1 instructions,
// alone and beside scalar MD5. Compiled for every aarch64 processor through a
// function-level target; the selector at the end offers them only where the
// kernel reports the instructions.
#include <arm_neon.h>
#include <sys/auxv.h>

#include "digest/internal.h"
#include "digest/kernels.h"
#include "digest/md5_steps.h"

#ifndef HWCAP_SHA1
#define HWCAP_SHA1 (1 << 5)
#endif

#define SLICESUM_SHA_TARGET __attribute__((target("+crypto")))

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

#define SHA1ARM_EXPAND_AND_STEPS(op, k, m0, m1, m2, m3) \
  do {                                                  \
    SHA1ARM_EXPAND(m0, m1, m2, m3);                     \
    SHA1ARM_FOUR_STEPS(op, m0, k);                      \
  } while (0)

// The twenty groups of four steps, in order; from group 4 on each first makes
// its four schedule words.
#define SHA1ARM_GROUP_0 SHA1ARM_FOUR_STEPS(vsha1cq_u32, m0, k0)
#define SHA1ARM_GROUP_1 SHA1ARM_FOUR_STEPS(vsha1cq_u32, m1, k0)
#define SHA1ARM_GROUP_2 SHA1ARM_FOUR_STEPS(vsha1cq_u32, m2, k0)
#define SHA1ARM_GROUP_3 SHA1ARM_FOUR_STEPS(vsha1cq_u32, m3, k0)
#define SHA1ARM_GROUP_4 SHA1ARM_EXPAND_AND_STEPS(vsha1cq_u32, k0, m0, m1, m2, m3)
#define SHA1ARM_GROUP_5 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k1, m1, m2, m3, m0)
#define SHA1ARM_GROUP_6 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k1, m2, m3, m0, m1)
#define SHA1ARM_GROUP_7 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k1, m3, m0, m1, m2)
#define SHA1ARM_GROUP_8 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k1, m0, m1, m2, m3)
#define SHA1ARM_GROUP_9 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k1, m1, m2, m3, m0)
#define SHA1ARM_GROUP_10 SHA1ARM_EXPAND_AND_STEPS(vsha1mq_u32, k2, m2, m3, m0, m1)
#define SHA1ARM_GROUP_11 SHA1ARM_EXPAND_AND_STEPS(vsha1mq_u32, k2, m3, m0, m1, m2)
#define SHA1ARM_GROUP_12 SHA1ARM_EXPAND_AND_STEPS(vsha1mq_u32, k2, m0, m1, m2, m3)
#define SHA1ARM_GROUP_13 SHA1ARM_EXPAND_AND_STEPS(vsha1mq_u32, k2, m1, m2, m3, m0)
#define SHA1ARM_GROUP_14 SHA1ARM_EXPAND_AND_STEPS(vsha1mq_u32, k2, m2, m3, m0, m1)
#define SHA1ARM_GROUP_15 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k3, m3, m0, m1, m2)
#define SHA1ARM_GROUP_16 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k3, m0, m1, m2, m3)
#define SHA1ARM_GROUP_17 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k3, m1, m2, m3, m0)
#define SHA1ARM_GROUP_18 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k3, m2, m3, m0, m1)
#define SHA1ARM_GROUP_19 SHA1ARM_EXPAND_AND_STEPS(vsha1pq_u32, k3, m3, m0, m1, m2)

#define SHA1ARM_LOAD_STATE(state)                \
  const uint32x4_t k0 = vdupq_n_u32(0x5a827999); \
  const uint32x4_t k1 = vdupq_n_u32(0x6ed9eba1); \
  const uint32x4_t k2 = vdupq_n_u32(0x8f1bbcdc); \
  const uint32x4_t k3 = vdupq_n_u32(0xca62c1d6); \
  uint32x4_t abcd = vld1q_u32(state);            \
  uint32_t e = (state)[4];                       \
  uint32x4_t m0 = vdupq_n_u32(0);                \
  uint32x4_t m1 = m0;                            \
  uint32x4_t m2 = m0;                            \
  uint32x4_t m3 = m0

// Lanes in memory order, each word made big-endian.
#define SHA1ARM_LOAD_BLOCK(p)                                  \
  do {                                                         \
    m0 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8((p) + 0)));  \
    m1 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8((p) + 16))); \
    m2 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8((p) + 32))); \
    m3 = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8((p) + 48))); \
  } while (0)

// Stores the state, and words 64 to 79 of the last block (lane order being
// slot order) where the portable compression leaves them.
#define SHA1ARM_STORE(state)           \
  do {                                 \
    vst1q_u32((state), abcd);          \
    (state)[4] = e;                    \
    vst1q_u32(sha1_schedule + 0, m0);  \
    vst1q_u32(sha1_schedule + 4, m1);  \
    vst1q_u32(sha1_schedule + 8, m2);  \
    vst1q_u32(sha1_schedule + 12, m3); \
  } while (0)

SLICESUM_SHA_TARGET
void Sha1BlocksArm(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  SHA1ARM_LOAD_STATE(state);
  for (; blocks != 0; --blocks, data += 64) {
    SHA1ARM_LOAD_BLOCK(data);
    const uint32x4_t abcd_in = abcd;
    const uint32_t e_in = e;
    SHA1ARM_GROUP_0;
    SHA1ARM_GROUP_1;
    SHA1ARM_GROUP_2;
    SHA1ARM_GROUP_3;
    SHA1ARM_GROUP_4;
    SHA1ARM_GROUP_5;
    SHA1ARM_GROUP_6;
    SHA1ARM_GROUP_7;
    SHA1ARM_GROUP_8;
    SHA1ARM_GROUP_9;
    SHA1ARM_GROUP_10;
    SHA1ARM_GROUP_11;
    SHA1ARM_GROUP_12;
    SHA1ARM_GROUP_13;
    SHA1ARM_GROUP_14;
    SHA1ARM_GROUP_15;
    SHA1ARM_GROUP_16;
    SHA1ARM_GROUP_17;
    SHA1ARM_GROUP_18;
    SHA1ARM_GROUP_19;
    abcd = vaddq_u32(abcd, abcd_in);
    e += e_in;
  }
  SHA1ARM_STORE(state);
}

// SHA-1's group n by number, for MD5_BESIDE_SHA1_GROUPS.
#define SHA1ARM_GROUP(n) SHA1ARM_GROUP_##n

// MD5 and SHA-1 over the same blocks, laid out as the x86-64 kernel is: the
// SHA1 instructions run in the vector unit while MD5's chain of dependent
// integer steps waits. Not measured on Arm hardware; tested under qemu.
SLICESUM_SHA_TARGET
void Md5Sha1BlocksArm(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                      uint32_t blocks) {
  MD5_KERNEL_LOAD(md5_state);
  SHA1ARM_LOAD_STATE(sha1_state);
  for (const uint8_t* block = data; blocks != 0; --blocks, block += 64) {
    SHA1ARM_LOAD_BLOCK(block);
    const uint32x4_t abcd_in = abcd;
    const uint32_t e_in = e;
    MD5_KERNEL_BLOCK_BEGIN;

    MD5_BESIDE_SHA1_GROUPS(MD5_KERNEL_GROUP, SHA1ARM_GROUP);

    MD5_KERNEL_BLOCK_END;
    abcd = vaddq_u32(abcd, abcd_in);
    e += e_in;
  }
  MD5_KERNEL_STORE(md5_state);
  SHA1ARM_STORE(sha1_state);
}

#undef SHA1ARM_GROUP

}  // namespace

// The selector: the SHA1-instruction kernels where the kernel reports them.
bool ArmSelectKernels(DigestKernels* kernels) {
  if ((getauxval(AT_HWCAP) & HWCAP_SHA1) == 0) return false;
  kernels->sha1_blocks = Sha1BlocksArm;
  kernels->md5_sha1_blocks = Md5Sha1BlocksArm;
  kernels->name = "Armv8 SHA1 kernels, MD5 scalar beside SHA-1";
  return true;
}
