// SHA-1 compression on the x86 SHA extensions (SHA-NI). Compiled for every
// x86-64 processor through a function-level target, and chosen at run time
// only where the processor reports the extensions.
#include "digest/sha1.h"
#include "digest/sha1_compress.h"

#ifdef SLICESUM_SHA1_X86

#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define SLICESUM_SHA_TARGET
#else
#include <cpuid.h>
#define SLICESUM_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))
#endif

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

// Four steps. The instructions keep a in the top lane of abcd; e for these
// steps is the a of four steps ago (prev) rotated by 30, added by sha1nexte
// to the top word of the message vector m.
#define SHA1NI_FOUR_STEPS(func, m)             \
  do {                                         \
    e = _mm_sha1nexte_epu32(prev, (m));        \
    prev = abcd;                               \
    abcd = _mm_sha1rnds4_epu32(abcd, e, func); \
  } while (0)

// Schedule words 4k to 4k+3 from the four vectors before them, written over
// the oldest (m0 holds words 4k-16 to 4k-13 on entry).
#define SHA1NI_EXPAND(m0, m1, m2, m3) \
  ((m0) = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32((m0), (m1)), (m2)), (m3)))

// Stores schedule words 4k to 4k+3 (top lane first) into slots 4k mod 16 on.
#define SHA1NI_STORE_SCHEDULE(slot, m) \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sha1_schedule + (slot)), _mm_shuffle_epi32((m), 0x1b))

// Compresses the blocks one after another with the chaining value held in
// registers, which saves a store and a reload of it between blocks.
SLICESUM_SHA_TARGET
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  // Reversing all 16 bytes makes each word big-endian and puts the first
  // word in the top lane, where the instructions take it.
  const __m128i reverse_bytes = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
  // e sits in the top lane; the other lanes stay zero.
  __m128i e_chain = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i m0 = _mm_setzero_si128();
  __m128i m1 = m0;
  __m128i m2 = m0;
  __m128i m3 = m0;

  for (; blocks != 0; --blocks, data += 64) {
    const __m128i* in = reinterpret_cast<const __m128i*>(data);
    m0 = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), reverse_bytes);
    m1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), reverse_bytes);
    m2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), reverse_bytes);
    m3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), reverse_bytes);

    const __m128i abcd_in = abcd;
    __m128i prev = abcd;
    __m128i e = _mm_add_epi32(e_chain, m0);

    // Steps 0 to 19.
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    SHA1NI_FOUR_STEPS(0, m1);
    SHA1NI_FOUR_STEPS(0, m2);
    SHA1NI_FOUR_STEPS(0, m3);
    SHA1NI_EXPAND(m0, m1, m2, m3);
    SHA1NI_FOUR_STEPS(0, m0);
    // Steps 20 to 39.
    SHA1NI_EXPAND(m1, m2, m3, m0);
    SHA1NI_FOUR_STEPS(1, m1);
    SHA1NI_EXPAND(m2, m3, m0, m1);
    SHA1NI_FOUR_STEPS(1, m2);
    SHA1NI_EXPAND(m3, m0, m1, m2);
    SHA1NI_FOUR_STEPS(1, m3);
    SHA1NI_EXPAND(m0, m1, m2, m3);
    SHA1NI_FOUR_STEPS(1, m0);
    SHA1NI_EXPAND(m1, m2, m3, m0);
    SHA1NI_FOUR_STEPS(1, m1);
    // Steps 40 to 59.
    SHA1NI_EXPAND(m2, m3, m0, m1);
    SHA1NI_FOUR_STEPS(2, m2);
    SHA1NI_EXPAND(m3, m0, m1, m2);
    SHA1NI_FOUR_STEPS(2, m3);
    SHA1NI_EXPAND(m0, m1, m2, m3);
    SHA1NI_FOUR_STEPS(2, m0);
    SHA1NI_EXPAND(m1, m2, m3, m0);
    SHA1NI_FOUR_STEPS(2, m1);
    SHA1NI_EXPAND(m2, m3, m0, m1);
    SHA1NI_FOUR_STEPS(2, m2);
    // Steps 60 to 79.
    SHA1NI_EXPAND(m3, m0, m1, m2);
    SHA1NI_FOUR_STEPS(3, m3);
    SHA1NI_EXPAND(m0, m1, m2, m3);
    SHA1NI_FOUR_STEPS(3, m0);
    SHA1NI_EXPAND(m1, m2, m3, m0);
    SHA1NI_FOUR_STEPS(3, m1);
    SHA1NI_EXPAND(m2, m3, m0, m1);
    SHA1NI_FOUR_STEPS(3, m2);
    SHA1NI_EXPAND(m3, m0, m1, m2);
    SHA1NI_FOUR_STEPS(3, m3);

    // The final e is the a of four steps ago rotated by 30; sha1nexte adds
    // it to the incoming e.
    e_chain = _mm_sha1nexte_epu32(prev, e_chain);
    abcd = _mm_add_epi32(abcd, abcd_in);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e_chain, 3));

  // Words 64 to 79 of the last block end where the portable compression
  // leaves them, so the wipe in Sha1Final clears them the same way.
  SHA1NI_STORE_SCHEDULE(0, m0);
  SHA1NI_STORE_SCHEDULE(4, m1);
  SHA1NI_STORE_SCHEDULE(8, m2);
  SHA1NI_STORE_SCHEDULE(12, m3);
}

#undef SHA1NI_STORE_SCHEDULE
#undef SHA1NI_EXPAND
#undef SHA1NI_FOUR_STEPS

}  // namespace

Sha1BlocksFn Sha1HardwareBlocks() {
  return ProcessorHasShaExtensions() ? Sha1BlocksShaNi : nullptr;
}

#endif
