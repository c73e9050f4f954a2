// The x86-64 kernels: SHA-1 on the SHA extensions (SHA-NI), alone and beside
// scalar MD5. Compiled for every x86-64 processor through a function-level
// target; the selector at the end offers them only where the processor
// reports the extensions.
#include <immintrin.h>

#include "digest/internal.h"
#include "digest/kernels.h"
#include "digest/md5_steps.h"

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

// The twenty groups of four steps, in order. Group 0 starts the block; each
// later one first makes its four schedule words, where it needs new ones.
#define SHA1NI_GROUP_0                      \
  do {                                      \
    prev = abcd;                            \
    e = _mm_add_epi32(e_chain, m0);         \
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0); \
  } while (0)
#define SHA1NI_GROUP_1 SHA1NI_FOUR_STEPS(0, m1)
#define SHA1NI_GROUP_2 SHA1NI_FOUR_STEPS(0, m2)
#define SHA1NI_GROUP_3 SHA1NI_FOUR_STEPS(0, m3)
#define SHA1NI_EXPAND_AND_STEPS(func, m0, m1, m2, m3) \
  do {                                                \
    SHA1NI_EXPAND(m0, m1, m2, m3);                    \
    SHA1NI_FOUR_STEPS(func, m0);                      \
  } while (0)
#define SHA1NI_GROUP_4 SHA1NI_EXPAND_AND_STEPS(0, m0, m1, m2, m3)
#define SHA1NI_GROUP_5 SHA1NI_EXPAND_AND_STEPS(1, m1, m2, m3, m0)
#define SHA1NI_GROUP_6 SHA1NI_EXPAND_AND_STEPS(1, m2, m3, m0, m1)
#define SHA1NI_GROUP_7 SHA1NI_EXPAND_AND_STEPS(1, m3, m0, m1, m2)
#define SHA1NI_GROUP_8 SHA1NI_EXPAND_AND_STEPS(1, m0, m1, m2, m3)
#define SHA1NI_GROUP_9 SHA1NI_EXPAND_AND_STEPS(1, m1, m2, m3, m0)
#define SHA1NI_GROUP_10 SHA1NI_EXPAND_AND_STEPS(2, m2, m3, m0, m1)
#define SHA1NI_GROUP_11 SHA1NI_EXPAND_AND_STEPS(2, m3, m0, m1, m2)
#define SHA1NI_GROUP_12 SHA1NI_EXPAND_AND_STEPS(2, m0, m1, m2, m3)
#define SHA1NI_GROUP_13 SHA1NI_EXPAND_AND_STEPS(2, m1, m2, m3, m0)
#define SHA1NI_GROUP_14 SHA1NI_EXPAND_AND_STEPS(2, m2, m3, m0, m1)
#define SHA1NI_GROUP_15 SHA1NI_EXPAND_AND_STEPS(3, m3, m0, m1, m2)
#define SHA1NI_GROUP_16 SHA1NI_EXPAND_AND_STEPS(3, m0, m1, m2, m3)
#define SHA1NI_GROUP_17 SHA1NI_EXPAND_AND_STEPS(3, m1, m2, m3, m0)
#define SHA1NI_GROUP_18 SHA1NI_EXPAND_AND_STEPS(3, m2, m3, m0, m1)
#define SHA1NI_GROUP_19 SHA1NI_EXPAND_AND_STEPS(3, m3, m0, m1, m2)

// Loading the state: a in the top lane of abcd; e in the top lane of
// e_chain, the other lanes zero.
#define SHA1NI_LOAD_STATE(state)                                                         \
  __m128i abcd =                                                                         \
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b); \
  __m128i e_chain = _mm_set_epi32(static_cast<int>((state)[4]), 0, 0, 0);                \
  __m128i m0 = _mm_setzero_si128();                                                      \
  __m128i m1 = m0;                                                                       \
  __m128i m2 = m0;                                                                       \
  __m128i m3 = m0;                                                                       \
  __m128i prev;                                                                          \
  __m128i e

// Reversing all 16 bytes makes each word big-endian and puts the first word
// in the top lane, where the instructions take it.
#define SHA1NI_LOAD_BLOCK(p)                                                                       \
  do {                                                                                             \
    const __m128i reverse_bytes = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);          \
    m0 =                                                                                           \
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + 0), reverse_bytes); \
    m1 =                                                                                           \
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + 1), reverse_bytes); \
    m2 =                                                                                           \
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + 2), reverse_bytes); \
    m3 =                                                                                           \
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + 3), reverse_bytes); \
  } while (0)

// The end of a block: the final e is the a of four steps ago rotated by 30,
// which sha1nexte adds to the incoming e.
#define SHA1NI_END_BLOCK(abcd_in)                 \
  do {                                            \
    e_chain = _mm_sha1nexte_epu32(prev, e_chain); \
    abcd = _mm_add_epi32(abcd, (abcd_in));        \
  } while (0)

// Stores the state, and words 64 to 79 of the last block (top lane first)
// into the slots where the portable compression leaves them, so the wipe in
// Sha1Final clears them the same way.
#define SHA1NI_STORE(state)                                                                        \
  do {                                                                                             \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));            \
    (state)[4] = static_cast<uint32_t>(_mm_extract_epi32(e_chain, 3));                             \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sha1_schedule + 0), _mm_shuffle_epi32(m0, 0x1b));  \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sha1_schedule + 4), _mm_shuffle_epi32(m1, 0x1b));  \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sha1_schedule + 8), _mm_shuffle_epi32(m2, 0x1b));  \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sha1_schedule + 12), _mm_shuffle_epi32(m3, 0x1b)); \
  } while (0)

// SHA-1 alone. The chaining value stays in registers from block to block,
// which saves a store and a reload of it between blocks.
SLICESUM_SHA_TARGET
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  SHA1NI_LOAD_STATE(state);
  for (; blocks != 0; --blocks, data += 64) {
    SHA1NI_LOAD_BLOCK(data);
    const __m128i abcd_in = abcd;
    SHA1NI_GROUP_0;
    SHA1NI_GROUP_1;
    SHA1NI_GROUP_2;
    SHA1NI_GROUP_3;
    SHA1NI_GROUP_4;
    SHA1NI_GROUP_5;
    SHA1NI_GROUP_6;
    SHA1NI_GROUP_7;
    SHA1NI_GROUP_8;
    SHA1NI_GROUP_9;
    SHA1NI_GROUP_10;
    SHA1NI_GROUP_11;
    SHA1NI_GROUP_12;
    SHA1NI_GROUP_13;
    SHA1NI_GROUP_14;
    SHA1NI_GROUP_15;
    SHA1NI_GROUP_16;
    SHA1NI_GROUP_17;
    SHA1NI_GROUP_18;
    SHA1NI_GROUP_19;
    SHA1NI_END_BLOCK(abcd_in);
  }
  SHA1NI_STORE(state);
}

// SHA-1's group n by number, for MD5_BESIDE_SHA1_GROUPS.
#define SHA1NI_GROUP(n) SHA1NI_GROUP_##n

// MD5 and SHA-1 over the same blocks. MD5's steps form one chain of
// dependent integer operations; the SHA instructions run in the vector unit
// beside it. Sixteen groups of MD5 against twenty of SHA-1: every fourth MD5
// group gets two SHA-1 groups after it, so both chains advance together and
// the out-of-order core always has SHA-1 work at hand while MD5 waits.
SLICESUM_SHA_TARGET
void Md5Sha1BlocksShaNi(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                        uint32_t blocks) {
  MD5_KERNEL_LOAD(md5_state);
  SHA1NI_LOAD_STATE(sha1_state);
  for (const uint8_t* block = data; blocks != 0; --blocks, block += 64) {
    SHA1NI_LOAD_BLOCK(block);
    const __m128i abcd_in = abcd;
    MD5_KERNEL_BLOCK_BEGIN;

    MD5_BESIDE_SHA1_GROUPS(MD5_KERNEL_GROUP, SHA1NI_GROUP);

    MD5_KERNEL_BLOCK_END;
    SHA1NI_END_BLOCK(abcd_in);
  }
  MD5_KERNEL_STORE(md5_state);
  SHA1NI_STORE(sha1_state);
}

#undef SHA1NI_GROUP

}  // namespace

// The selector: the SHA-NI kernels where the processor has the extensions.
bool X86SelectKernels(DigestKernels* kernels) {
  if (!ProcessorHasShaExtensions()) return false;
  kernels->sha1_blocks = Sha1BlocksShaNi;
  kernels->md5_sha1_blocks = Md5Sha1BlocksShaNi;
  kernels->name = "SHA-NI kernels, MD5 scalar beside SHA-1";
  return true;
}
