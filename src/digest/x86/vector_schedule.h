// SHA-1's message schedule in SSE registers, four words at a time, for the
// kernels of vector_schedule_loops.h. kSsse3 takes the byte swap and the
// joins of two vectors from SSSE3 (pshufb, palignr); without it they are
// made of SSE2's shifts and shuffles. Included by a kernel file after it has
// defined SLICESUM_KERNEL_TARGET.
#ifndef SLICESUM_DIGEST_X86_VECTOR_SCHEDULE_H
#define SLICESUM_DIGEST_X86_VECTOR_SCHEDULE_H

#include <immintrin.h>

#include <cstdint>

#include "digest/sha1_rounds.h"
#include "digest/vector_schedule_loops.h"
#include "digest/words.h"

namespace {

template <bool kSsse3>
struct X86Schedule {
  const uint8_t* block;
  vector_schedule::Sha1Words* out;
  __m128i w[20];  // vector V holds words 4V to 4V + 3, lane j word 4V + j

  SLICESUM_KERNEL_TARGET X86Schedule(const uint8_t* block_in, vector_schedule::Sha1Words* out_in)
      : block(block_in), out(out_in) {}

  // Each word made big-endian.
  static SLICESUM_KERNEL_TARGET SLICESUM_INLINE __m128i ByteSwap(__m128i x) {
    if constexpr (kSsse3) {
      return _mm_shuffle_epi8(x, _mm_set_epi64x(0x0c0d0e0f08090a0b, 0x0405060700010203));
    } else {
      x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xb1), 0xb1);
      return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    }
  }

  // Lanes 2 and 3 of low, then lanes 0 and 1 of high: the four words that
  // start two words into low.
  static SLICESUM_KERNEL_TARGET SLICESUM_INLINE __m128i Middle(__m128i low, __m128i high) {
    if constexpr (kSsse3) {
      return _mm_alignr_epi8(high, low, 8);
    } else {
      return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(low), _mm_castsi128_pd(high), 1));
    }
  }

  template <int S>
  static SLICESUM_KERNEL_TARGET SLICESUM_INLINE __m128i Rotl(__m128i x) {
    return _mm_or_si128(_mm_slli_epi32(x, S), _mm_srli_epi32(x, 32 - S));
  }

  template <int V>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Make() {
    __m128i x;
    if constexpr (V < 4) {
      x = ByteSwap(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + V));
    } else if constexpr (V < 8) {
      // Words t to t + 3 from t - 3, t - 8, t - 14 and t - 16, with t = 4V.
      // Word t + 3 needs word t, made in this same vector: its lane takes 0
      // for it, and then, since rotations share xor, word t's own value
      // rotated by 1, which is lane 0 of the sum rotated by 2.
      const __m128i sum = _mm_xor_si128(_mm_xor_si128(w[V - 4], Middle(w[V - 4], w[V - 3])),
                                        _mm_xor_si128(w[V - 2], _mm_srli_si128(w[V - 1], 4)));
      x = _mm_xor_si128(Rotl<1>(sum), Rotl<2>(_mm_slli_si128(sum, 12)));
    } else {
      // From word 32 on, the schedule applied twice: word t is word t - 6,
      // t - 16, t - 28 and t - 32 rotated by 2, none of them in this vector.
      x = Rotl<2>(_mm_xor_si128(_mm_xor_si128(Middle(w[V - 2], w[V - 1]), w[V - 4]),
                                _mm_xor_si128(w[V - 7], w[V - 8])));
    }
    w[V] = x;
    const __m128i constant = _mm_set1_epi32(static_cast<int>(sha1_rounds::kConstant[V / 5]));
    _mm_store_si128(reinterpret_cast<__m128i*>(out->wk + 4 * V), _mm_add_epi32(x, constant));
  }
};

}  // namespace

#endif
