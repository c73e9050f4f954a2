// The Arm kernel "neon", for processors without the SHA1 instructions (the
// Raspberry Pi 4's Cortex-A72, and 32-bit Arm): SHA-1's schedule in NEON
// registers, four words at a time (vector_schedule_loops.h), its steps and
// MD5's in scalar code. Arm's bic and orn give MD5's G and I in two
// operations as written, so no other form of them is needed. NEON is part
// of 64-bit Arm; a 32-bit build with the hard-float ABI (armhf) compiles it
// through a function-level target and the selector asks the system for it.
// Not measured on Arm hardware; tested under qemu.
#if defined(__aarch64__)
#define SLICESUM_KERNEL_TARGET
#else
#define SLICESUM_KERNEL_TARGET __attribute__((target("fpu=neon")))
#endif

#include <arm_neon.h>

#include <cstdint>

#include "digest/arm/kernels.h"
#include "digest/sha1_rounds.h"
#include "digest/vector_schedule_loops.h"

namespace {

struct NeonSchedule {
  const uint8_t* block;
  vector_schedule::Sha1Words* out;
  uint32x4_t w[20];  // vector V holds words 4V to 4V + 3, lane j word 4V + j

  SLICESUM_KERNEL_TARGET NeonSchedule(const uint8_t* block_in, vector_schedule::Sha1Words* out_in)
      : block(block_in), out(out_in) {}

  template <int S>
  static SLICESUM_KERNEL_TARGET SLICESUM_INLINE uint32x4_t Rotl(uint32x4_t x) {
    return vsriq_n_u32(vshlq_n_u32(x, S), x, 32 - S);
  }

  template <int V>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Make() {
    uint32x4_t x;
    if constexpr (V < 4) {
      x = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(block + 16 * V)));
    } else if constexpr (V < 8) {
      // Words t to t + 3 from t - 3, t - 8, t - 14 and t - 16, with t = 4V,
      // and word t + 3's share of word t, made in this same vector, as in
      // x86/vector_schedule.h.
      const uint32x4_t zero = vdupq_n_u32(0);
      const uint32x4_t sum = veorq_u32(veorq_u32(w[V - 4], vextq_u32(w[V - 4], w[V - 3], 2)),
                                       veorq_u32(w[V - 2], vextq_u32(w[V - 1], zero, 1)));
      x = veorq_u32(Rotl<1>(sum), Rotl<2>(vextq_u32(zero, sum, 1)));
    } else {
      // From word 32 on: words t - 6, t - 16, t - 28 and t - 32 rotated by 2.
      x = Rotl<2>(veorq_u32(veorq_u32(vextq_u32(w[V - 2], w[V - 1], 2), w[V - 4]),
                            veorq_u32(w[V - 7], w[V - 8])));
    }
    w[V] = x;
    vst1q_u32(out->wk + 4 * V, vaddq_u32(x, vdupq_n_u32(sha1_rounds::kConstant[V / 5])));
  }
};

}  // namespace

SLICESUM_KERNEL_TARGET
void Sha1CompressNeon(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  vector_schedule::Sha1Blocks<NeonSchedule>(state, data, blocks);
}

SLICESUM_KERNEL_TARGET
void Md5Sha1CompressNeon(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                         uint32_t blocks) {
  vector_schedule::Md5Sha1Blocks<NeonSchedule, false>(md5_state, sha1_state, data, blocks);
}
