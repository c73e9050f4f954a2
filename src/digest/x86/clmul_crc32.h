// The CRC-32 of a run of blocks in four 128-bit lanes, folded with the
// carry-less multiply (PCLMULQDQ), for the block loops that run it beside
// MD5 and SHA-1 (the loop headers' Crc32 type). MD5's chain of dependent
// steps leaves the vector unit idle, so a lane folded after every fourth MD5
// group costs about a cycle a block, against some 17 as a pass of its own
// over the chunk. Included by a kernel file after it has defined
// SLICESUM_KERNEL_TARGET, which must name pclmul.
#ifndef SLICESUM_DIGEST_X86_CLMUL_CRC32_H
#define SLICESUM_DIGEST_X86_CLMUL_CRC32_H

#include <immintrin.h>

#include <cstdint>

#include "digest/crc32_fold.h"
#include "digest/words.h"

namespace {

struct ClmulCrc32 {
  static constexpr bool kFolds = true;
  __m128i lane[4];
  __m128i seed;  // ~crc in the first 32 bits until the first block takes it

  SLICESUM_KERNEL_TARGET explicit ClmulCrc32(uint32_t crc)
      : lane{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()},
        seed(_mm_cvtsi32_si128(static_cast<int>(~crc))) {}
  // From no bytes, as the lane kernels start each message's.
  SLICESUM_KERNEL_TARGET ClmulCrc32() : ClmulCrc32(0) {}

  // The lane moved on by the distance the constants are for.
  static SLICESUM_KERNEL_TARGET SLICESUM_INLINE __m128i Fold(__m128i x, crc32_fold::LaneFold by) {
    const __m128i k = _mm_set_epi64x(static_cast<long long>(by.for_low_terms),
                                     static_cast<long long>(by.for_high_terms));
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
  }

  // Lane K takes bytes 16K to 16K + 15 of the block, after its earlier
  // blocks moved on by one block. The lanes start at zero, which moves to
  // zero, so the first block needs no case of its own but the seed.
  template <int K>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Take(const uint8_t* block) {
    __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + K);
    if constexpr (K == 0) {
      data = _mm_xor_si128(data, seed);
      seed = _mm_setzero_si128();
    }
    lane[K] = _mm_xor_si128(Fold(lane[K], crc32_fold::kFoldBlock), data);
  }

  // The CRC-32 of everything taken: the lanes folded onto the last, whose
  // 16 bytes have the same value modulo P as the whole run.
  SLICESUM_KERNEL_TARGET uint32_t Value() const {
    __m128i x = lane[0];
    for (int k = 1; k < 4; ++k) x = _mm_xor_si128(Fold(x, crc32_fold::kFoldLane), lane[k]);
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), x);
    return crc32_fold::CrcOfLane(bytes);
  }
};

}  // namespace

#endif
