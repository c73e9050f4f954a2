// The x86-64 kernels: SHA-1 on the SHA extensions (SHA-NI), alone and beside
// scalar MD5. Compiled for every x86-64 processor through function-level
// targets; the selector at the end offers them only where the processor
// reports the extensions.
#include "digest/kernels.h"

#include <immintrin.h>

#include <cstddef>
#include <utility>

#include "digest/internal.h"
#include "digest/md5_rounds.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define SLICESUM_SHA_TARGET
#else
#include <cpuid.h>
// The instructions these functions use, where the compiler would otherwise
// refuse them; no other function of the program is built with them.
#define SLICESUM_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))
#endif

#include "digest/md5_beside_sha1.h"

namespace {

// Leaf 1 ECX: SSSE3 (bit 9) and SSE4.1 (bit 19); leaf 7 EBX: SHA (bit 29).
bool ProcessorHasShaExtensions() {
  unsigned int leaf1_ecx;
  unsigned int leaf7_ebx;
#if defined(_MSC_VER) && !defined(__clang__)
  int regs[4];
  __cpuid(regs, 0);
  if (regs[0] < 7) return false;
  __cpuid(regs, 1);
  leaf1_ecx = static_cast<unsigned int>(regs[2]);
  __cpuidex(regs, 7, 0);
  leaf7_ebx = static_cast<unsigned int>(regs[1]);
#else
  unsigned int eax, ebx, edx;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  if (!__get_cpuid(1, &eax, &ebx, &leaf1_ecx, &edx)) return false;
  unsigned int ecx;
  __cpuid_count(7, 0, eax, leaf7_ebx, ecx, edx);
#endif
  return (leaf1_ecx >> 9 & 1) && (leaf1_ecx >> 19 & 1) && (leaf7_ebx >> 29 & 1);
}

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

  SLICESUM_SHA_TARGET explicit ShaNi(const uint32_t state[5])
      : abcd(_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b)),
        e_chain(_mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0)),
        prev(_mm_setzero_si128()),
        m{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()} {}

  // Reversing all 16 bytes makes each word big-endian and puts the first
  // word in the top lane, where the instructions take it. The empty asm
  // hides that p is the block MD5 reads beside: clang would otherwise take
  // some of MD5's bytes out of these vectors one at a time (pextrb) in
  // place of a load of the word, 1% of the fused kernel's speed.
  SLICESUM_SHA_TARGET SLICESUM_INLINE void LoadBlock(const uint8_t* p) {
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
  SLICESUM_SHA_TARGET SLICESUM_INLINE void Group() {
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
  SLICESUM_SHA_TARGET SLICESUM_INLINE __m128i BlockStart() const { return abcd; }
  SLICESUM_SHA_TARGET SLICESUM_INLINE void EndBlock(__m128i abcd_in) {
    e_chain = _mm_sha1nexte_epu32(prev, e_chain);
    abcd = _mm_add_epi32(abcd, abcd_in);
  }

  // The state, and words 64 to 79 of the last block (top lane first) into
  // the slots where the portable compression leaves them, so the wipe in
  // Sha1Final clears them the same way.
  SLICESUM_SHA_TARGET void Store(uint32_t state[5]) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e_chain, 3));
    for (int k = 0; k < 4; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sha1_schedule + 4 * k),
                       _mm_shuffle_epi32(m[k], 0x1b));
    }
  }
};

SLICESUM_SHA_TARGET
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  md5_beside_sha1::Sha1Blocks<ShaNi>(state, data, blocks);
}

SLICESUM_SHA_TARGET
void Md5Sha1BlocksShaNi(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                        uint32_t blocks) {
  md5_beside_sha1::Md5Sha1Blocks<ShaNi>(md5_state, sha1_state, data, blocks);
}

}  // namespace

// The selector: the SHA-NI kernels where the processor has the extensions.
bool SelectProcessorKernels(DigestKernels* kernels) {
  if (!ProcessorHasShaExtensions()) return false;
  kernels->sha1_blocks = Sha1BlocksShaNi;
  kernels->md5_sha1_blocks = Md5Sha1BlocksShaNi;
  kernels->name = "SHA-NI kernels, MD5 scalar beside SHA-1";
  return true;
}
