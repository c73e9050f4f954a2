// The lane type of the AVX-512 lane kernels (lane_loops.h): 16 messages
// side by side, one in each 32-bit lane of the 512-bit registers. AVX-512F
// alone: vpternlogd computes each round function of three words in one
// operation and vprold rotates in one, and a lane's chaining words stop
// moving once its message is done through the masked add. Byte order swaps
// are made of rotates, as the byte shuffle would need AVX-512BW. Each
// message's CRC-32 is CrcOfMessage's. Included by a kernel file after it
// has defined SLICESUM_KERNEL_TARGET, which must name avx512f.
#ifndef SLICESUM_DIGEST_X86_AVX512_LANES_H
#define SLICESUM_DIGEST_X86_AVX512_LANES_H

#include <immintrin.h>

#include <cstdint>

#include "digest/words.h"

namespace {

template <class CrcOfMessage>
struct Avx512Lanes {
  using V = __m512i;
  using Mask = __mmask16;
  using Crc = CrcOfMessage;
  static constexpr int kLanes = 16;

  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Set1(uint32_t x) {
    return _mm512_set1_epi32(static_cast<int>(x));
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Load(const uint32_t* p) {
    return _mm512_load_si512(p);
  }
  // The constant broadcast from its place in memory within the add
  // (k{1to16}): the compiler would put it in a register first, from an
  // immediate, in two more operations.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V AddConstant(V x, const uint32_t& k) {
#if defined(__GNUC__) || defined(__clang__)
    V sum;
    __asm__("vpaddd %2%{1to16%}, %1, %0" : "=v"(sum) : "v"(x), "m"(k));
    return sum;
#else
    return Add(x, Set1(k));
#endif
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static void Store(uint32_t* p, V x) {
    _mm512_store_si512(p, x);
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static void Keep(V& x) { __asm__("" : "+v"(x)); }
  template <int S>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Rotl(V x) {
    return _mm512_rol_epi32(x, S);
  }
  // vpternlogd's table is the function's value at first = 0xf0, second =
  // 0xcc, third = 0xaa. It overwrites its first operand, here the newest
  // word, b, whose copy the compiler makes first: measured faster than
  // any other order on Zen 5 (which renames such a copy away).
  template <int R>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Md5Function(V b, V c, V d) {
    if constexpr (R == 0) {
      return _mm512_ternarylogic_epi32(b, c, d, 0xca);  // b ? c : d
    } else if constexpr (R == 1) {
      return _mm512_ternarylogic_epi32(d, b, c, 0xca);  // d ? b : c
    } else if constexpr (R == 2) {
      return _mm512_ternarylogic_epi32(b, c, d, 0x96);  // b ^ c ^ d
    } else {
      return _mm512_ternarylogic_epi32(b, c, d, 0x39);  // c ^ (b | ~d)
    }
  }
  template <int R>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Sha1Function(V b, V c, V d) {
    if constexpr (R == 0) {
      return _mm512_ternarylogic_epi32(b, c, d, 0xca);  // b ? c : d
    } else if constexpr (R == 2) {
      return _mm512_ternarylogic_epi32(b, c, d, 0xe8);  // the majority
    } else {
      return _mm512_ternarylogic_epi32(b, c, d, 0x96);
    }
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Schedule(V w16, V w3, V w8, V w14) {
    return _mm512_rol_epi32(_mm512_xor_si512(_mm512_ternarylogic_epi32(w3, w8, w14, 0x96), w16), 1);
  }
  // Bytes 3 2 1 0 to 0 1 2 3: rotated by 24, bytes 0 3 2 1, and by 8,
  // bytes 2 1 0 3; the first gives the high byte of each half, the second
  // the low one.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V ByteSwap(V x) {
    return _mm512_ternarylogic_epi32(Set1(0xff00ff00u), _mm512_ror_epi32(x, 8),
                                     _mm512_rol_epi32(x, 8), 0xca);
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V AddWhere(Mask m, V a, V b) {
    return _mm512_mask_add_epi32(a, m, a, b);
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static V Pick(Mask m, V a, V b) {
    return _mm512_mask_mov_epi32(b, m, a);
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static Mask Greater(V a, V b) {
    return _mm512_cmpgt_epu32_mask(a, b);
  }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static Mask Equal(V a, V b) {
    return _mm512_cmpeq_epu32_mask(a, b);
  }

  // The 16 x 16 words of 16 blocks transposed: 32-bit, then 64-bit
  // interleaves within each 128-bit lane, then two shuffles of the 128-bit
  // lanes across registers; 64 operations for 16 blocks.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE static void LoadBlocks(const uint8_t* const (&rows)[16],
                                                                V (&w)[16]) {
    V r[16];
    for (int i = 0; i < 16; ++i) r[i] = _mm512_loadu_si512(rows[i]);
    V t[16];
    for (int i = 0; i < 16; i += 2) {
      t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
      t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    // u[4g + m] holds, in 128-bit lane j, word 4j + m of rows 4g to 4g + 3.
    V u[16];
    for (int g = 0; g < 16; g += 4) {
      u[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
      u[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
      u[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
      u[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
    }
    for (int m = 0; m < 4; ++m) {
      const V low01 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
      const V high01 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xee);
      const V low23 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
      const V high23 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xee);
      w[m] = _mm512_shuffle_i32x4(low01, low23, 0x88);
      w[4 + m] = _mm512_shuffle_i32x4(low01, low23, 0xdd);
      w[8 + m] = _mm512_shuffle_i32x4(high01, high23, 0x88);
      w[12 + m] = _mm512_shuffle_i32x4(high01, high23, 0xdd);
    }
  }
};

}  // namespace

#endif
