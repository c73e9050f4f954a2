// The x86-64 kernel "sha-ni": SHA-1 on the SHA extensions, alone and beside
// scalar MD5, and with the CRC-32 folded by PCLMULQDQ beside both, for Intel
// from Ice Lake (and the Atoms from Goldmont) and AMD from Zen.
#include <immintrin.h>

#include <cstddef>
#include <utility>

#include "digest/internal.h"
#include "digest/x86/kernels.h"

// The instructions these functions use, where the compiler would otherwise
// refuse them; no other function of the program is built with them.
#if defined(_MSC_VER) && !defined(__clang__)
#define SLICESUM_KERNEL_TARGET
#else
#define SLICESUM_KERNEL_TARGET __attribute__((target("sha,ssse3,sse4.1,pclmul")))
#endif

#include "digest/sha_instruction_loops.h"
#include "digest/x86/clmul_crc32.h"

namespace {

// SHA-1 in the vector unit. The instructions keep a in the top lane of abcd;
// e for a group of four steps is the a of four steps before (prev) rotated
// by 30, which sha1nexte adds to the top word of the group's message vector.
// The message vectors m[0] to m[3] are a circular window of four: group g
// takes its four words from m[g % 4], made over the oldest from group 4 on.
struct ShaNi {
  __m128i abcd;
  __m128i e_chain;  // e in the top lane, the others zero
  __m128i prev;
  __m128i m[4];

  SLICESUM_KERNEL_TARGET explicit ShaNi(const uint32_t state[5])
      : abcd(_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b)),
        e_chain(_mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0)),
        prev(_mm_setzero_si128()),
        m{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()} {}

  // Reversing all 16 bytes makes each word big-endian and puts the first
  // word in the top lane, where the instructions take it. The empty asm
  // hides that p is the block MD5 reads beside: clang would otherwise take
  // some of MD5's bytes out of these vectors one at a time (pextrb) in
  // place of a load of the word, 1% of the fused kernel's speed.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void LoadBlock(const uint8_t* p) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(p));
#endif
    const __m128i reverse_bytes = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);
    for (int k = 0; k < 4; ++k) {
      m[k] =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k), reverse_bytes);
    }
  }

  // Steps 4G to 4G + 3, with the function and constant of their round.
  template <int G>
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void Group() {
    constexpr int kRound = G / 5;
    __m128i e;
    if constexpr (G == 0) {
      e = _mm_add_epi32(e_chain, m[0]);
    } else {
      if constexpr (G >= 4) {
        m[G % 4] = _mm_sha1msg2_epu32(
            _mm_xor_si128(_mm_sha1msg1_epu32(m[G % 4], m[(G + 1) % 4]), m[(G + 2) % 4]),
            m[(G + 3) % 4]);
      }
      e = _mm_sha1nexte_epu32(prev, m[G % 4]);
    }
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, kRound);
  }

  // What the end of a block adds back: abcd as the block began. The final e
  // is the a of four steps before rotated by 30, which sha1nexte adds to
  // the incoming e.
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE __m128i BlockStart() const { return abcd; }
  SLICESUM_KERNEL_TARGET SLICESUM_INLINE void EndBlock(__m128i abcd_in) {
    e_chain = _mm_sha1nexte_epu32(prev, e_chain);
    abcd = _mm_add_epi32(abcd, abcd_in);
  }

  // The state, and words 64 to 79 of the last block (top lane first) into
  // the slots where the portable compression leaves them, so the wipe in
  // Sha1Final clears them the same way.
  SLICESUM_KERNEL_TARGET void Store(uint32_t state[5]) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e_chain, 3));
    for (int k = 0; k < 4; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sha1_schedule + 4 * k),
                       _mm_shuffle_epi32(m[k], 0x1b));
    }
  }
};

}  // namespace

SLICESUM_KERNEL_TARGET
void Sha1CompressShaNi(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  sha_instruction_loops::Sha1Blocks<ShaNi>(state, data, blocks);
}

SLICESUM_KERNEL_TARGET
void Md5Sha1CompressShaNi(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                          uint32_t blocks) {
  sha_instruction_loops::Md5Sha1Blocks<ShaNi>(md5_state, sha1_state, data, blocks);
}

SLICESUM_KERNEL_TARGET
uint32_t Md5Sha1Crc32CompressShaNi(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                   const uint8_t* data, uint32_t blocks) {
  ClmulCrc32 lanes(crc);
  sha_instruction_loops::Md5Sha1Blocks<ShaNi>(md5_state, sha1_state, lanes, data, blocks);
  return lanes.Value();
}
