// The avx2 lane kernel: 16 messages side by side as two groups of 8, one in
// each 32-bit lane of two 256-bit registers. Every operation is made on
// both groups, which are independent: AVX2 has no three-input logic and no
// rotate, so a step takes more operations and a longer chain than on
// AVX-512, and the second group fills the first one's waits.
#include <immintrin.h>

#include "digest/x86/kernels.h"

// The instructions these functions use, where the compiler would otherwise
// refuse them; no other function of the program is built with them.
#if defined(_MSC_VER) && !defined(__clang__)
#define SLICESUM_KERNEL_TARGET
#else
#define SLICESUM_KERNEL_TARGET __attribute__((target("avx2,pclmul")))
#endif

#include "digest/lane_loops.h"
#include "digest/x86/clmul_crc32.h"

namespace {

// Two groups of 8 lanes.
struct Avx2Lanes {
  struct V {
    __m256i lo, hi;
  };
  using Mask = V;  // all ones in the lanes that hold
  using Crc = ClmulCrc32;
  static constexpr int kLanes = 16;

  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Set1(uint32_t x) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(x));
    return {v, v};
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V AddConstant(V x, uint32_t k) {
    return Add(x, Set1(k));
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Load(const uint32_t* p) {
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(p + 8))};
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static void Store(uint32_t* p, V x) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), x.lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 8), x.hi);
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Add(V a, V b) {
    return {_mm256_add_epi32(a.lo, b.lo), _mm256_add_epi32(a.hi, b.hi)};
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Xor(V a, V b) {
    return {_mm256_xor_si256(a.lo, b.lo), _mm256_xor_si256(a.hi, b.hi)};
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static void Keep(V& x) {
    __asm__("" : "+x"(x.lo), "+x"(x.hi));
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V And(V a, V b) {
    return {_mm256_and_si256(a.lo, b.lo), _mm256_and_si256(a.hi, b.hi)};
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Or(V a, V b) {
    return {_mm256_or_si256(a.lo, b.lo), _mm256_or_si256(a.hi, b.hi)};
  }
  // A rotation by 16 is a byte shuffle, one operation; the others take
  // two shifts and an or.
  template <int S>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static __m256i Rotl(__m256i x) {
    if constexpr (S == 16) {
      const __m256i halves = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                              2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
      return _mm256_shuffle_epi8(x, halves);
    } else {
      return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
    }
  }
  template <int S>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Rotl(V x) {
    return {Rotl<S>(x.lo), Rotl<S>(x.hi)};
  }
  // The functions as the scalar rounds write them (m ? a : b is
  // ((a ^ b) & m) ^ b).
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Select(V m, V a, V b) {
    return Xor(And(Xor(a, b), m), b);
  }
  template <int R>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Md5Function(V b, V c, V d) {
    if constexpr (R == 0) {
      return Select(b, c, d);
    } else if constexpr (R == 1) {
      return Select(d, b, c);
    } else if constexpr (R == 2) {
      return Xor(Xor(c, d), b);
    } else {
      return Xor(c, Or(b, Xor(d, Set1(0xffffffffu))));
    }
  }
  template <int R>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Sha1Function(V b, V c, V d) {
    if constexpr (R == 0) {
      return Select(b, c, d);
    } else if constexpr (R == 2) {
      return Or(And(Or(c, d), b), And(c, d));
    } else {
      return Xor(Xor(c, d), b);
    }
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Schedule(V w16, V w3, V w8, V w14) {
    return Rotl<1>(Xor(Xor(Xor(w16, w8), w14), w3));
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V ByteSwap(V x) {
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                           2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return {_mm256_shuffle_epi8(x.lo, order), _mm256_shuffle_epi8(x.hi, order)};
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V AddWhere(Mask m, V a, V b) {
    return Add(a, And(b, m));
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Pick(Mask m, V a, V b) {
    return {_mm256_blendv_epi8(b.lo, a.lo, m.lo), _mm256_blendv_epi8(b.hi, a.hi, m.hi)};
  }
  // Signed comparisons: the block counts stay far below 2^31, and an idle
  // lane's count plus one wraps to 0.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static Mask Greater(V a, V b) {
    return {_mm256_cmpgt_epi32(a.lo, b.lo), _mm256_cmpgt_epi32(a.hi, b.hi)};
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static Mask Equal(V a, V b) {
    return {_mm256_cmpeq_epi32(a.lo, b.lo), _mm256_cmpeq_epi32(a.hi, b.hi)};
  }

  // Words first to first + 7 of 8 blocks transposed: out[k] holds word
  // first + k of each. 32-bit and 64-bit interleaves within each 128-bit
  // lane, then the 128-bit lanes of two registers put together.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static void Transpose8(const uint8_t* const* rows,
                                                                int first, __m256i (&out)[8]) {
    __m256i r[8];
    for (int i = 0; i < 8; ++i) {
      r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + 4 * first));
    }
    __m256i t[8];
    for (int i = 0; i < 8; i += 2) {
      t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
      t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    // u[4g + m] holds, in 128-bit lane j, word 4j + m of rows 4g to 4g + 3.
    __m256i u[8];
    for (int g = 0; g < 8; g += 4) {
      u[g] = _mm256_unpacklo_epi64(t[g], t[g + 2]);
      u[g + 1] = _mm256_unpackhi_epi64(t[g], t[g + 2]);
      u[g + 2] = _mm256_unpacklo_epi64(t[g + 1], t[g + 3]);
      u[g + 3] = _mm256_unpackhi_epi64(t[g + 1], t[g + 3]);
    }
    for (int m = 0; m < 4; ++m) {
      out[m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x20);
      out[4 + m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x31);
    }
  }

  // Group 0's lanes are rows 0 to 7, group 1's rows 8 to 15.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static void LoadBlocks(const uint8_t* const (&rows)[16],
                                                                V (&w)[16]) {
    __m256i words[8];
    Transpose8(rows, 0, words);
    for (int k = 0; k < 8; ++k) w[k].lo = words[k];
    Transpose8(rows, 8, words);
    for (int k = 0; k < 8; ++k) w[8 + k].lo = words[k];
    Transpose8(rows + 8, 0, words);
    for (int k = 0; k < 8; ++k) w[k].hi = words[k];
    Transpose8(rows + 8, 8, words);
    for (int k = 0; k < 8; ++k) w[8 + k].hi = words[k];
  }
};

}  // namespace

SLICESUM_KERNEL_TARGET void Md5Sha1HashManyAvx2(const Md5Sha1Message* messages, int count,
                                                Md5Sha1Digests* digests) {
  lane_loops::HashMany<Avx2Lanes>(messages, count, digests);
}
