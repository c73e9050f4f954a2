// The avx512-clmul lane kernel: 16 messages side by side (avx512_lanes.h),
// and each message's CRC-32 folded over its whole blocks in the same loop,
// a block in one 512-bit carry-less multiply of each half (VPCLMULQDQ):
// four 128-bit lanes moved on by a block at once, as clmul_crc32.h moves
// them one by one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "digest/x86/kernels.h"

#if defined(_MSC_VER) && !defined(__clang__)
#define SLICESUM_KERNEL_TARGET
#else
#define SLICESUM_KERNEL_TARGET __attribute__((target("avx512f,pclmul,vpclmulqdq")))
#endif

#include "digest/crc32_fold.h"
#include "digest/lane_loops.h"
#include "digest/x86/avx512_lanes.h"
#include "digest/x86/clmul_crc32.h"

namespace {

// One message's CRC-32 in a 512-bit register: its four 128-bit lanes, as
// ClmulCrc32's.
struct WideClmulCrc32 {
  static constexpr bool kFolds = true;
  __m512i lanes;
  __m512i seed;  // ~0 in the first 32 bits (the CRC of no bytes) until the first block

  SLICESUM_KERNEL_TARGET WideClmulCrc32()
      : lanes(_mm512_setzero_si512()), seed(_mm512_zextsi128_si512(_mm_cvtsi32_si128(-1))) {}

  // The whole block at once, as lane 0 is taken; the other lanes' turns
  // do nothing.
  template <int K>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Take(const uint8_t* block) {
    if constexpr (K == 0) {
      const __m512i by = _mm512_broadcast_i32x4(
          _mm_set_epi64x(static_cast<long long>(crc32_fold::kFoldBlock.for_low_terms),
                         static_cast<long long>(crc32_fold::kFoldBlock.for_high_terms)));
      const __m512i data = _mm512_xor_si512(_mm512_loadu_si512(block), seed);
      seed = _mm512_setzero_si512();
      lanes = _mm512_ternarylogic_epi32(_mm512_clmulepi64_epi128(lanes, by, 0x00),
                                        _mm512_clmulepi64_epi128(lanes, by, 0x11), data, 0x96);
    }
  }

  SLICESUM_KERNEL_TARGET uint32_t Value() const {
    ClmulCrc32 narrow;
    narrow.lane[0] = _mm512_castsi512_si128(lanes);
    narrow.lane[1] = _mm512_extracti32x4_epi32(lanes, 1);
    narrow.lane[2] = _mm512_extracti32x4_epi32(lanes, 2);
    narrow.lane[3] = _mm512_extracti32x4_epi32(lanes, 3);
    return narrow.Value();
  }
};

}  // namespace

SLICESUM_KERNEL_TARGET void Md5Sha1HashManyAvx512Clmul(const Md5Sha1Message* messages, int count,
                                                       Md5Sha1Digests* digests) {
  lane_loops::HashMany<Avx512Lanes<WideClmulCrc32>>(messages, count, digests);
}
