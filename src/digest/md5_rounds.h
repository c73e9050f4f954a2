// MD5's rounds (RFC 1321), stated once: the shifts, the additive constants
// and the order of the message words as tables, and a step as a template
// over its number, so that the compiler writes the 64 steps out with every
// shift, constant and word offset an immediate. The reference Md5Body and
// the kernels that run MD5 beside SHA-1 are made of these steps.
#ifndef SLICESUM_DIGEST_MD5_ROUNDS_H
#define SLICESUM_DIGEST_MD5_ROUNDS_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/words.h"

namespace md5_rounds {

// The chaining words A, B, C and D before the first block.
constexpr uint32_t kInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// T[1] to T[64]: the integer part of 2^32 * |sin i|, i in radians.
constexpr uint32_t kConstant[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The shift of each of a round's four step positions.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The message word of each step: i in round 1, (1 + 5i) mod 16 in round 2,
// (5 + 3i) mod 16 in round 3, 7i mod 16 in round 4.
constexpr int kWord[64] = {
    0,  1,  2,  3,  4, 5, 6,  7, 8,  9,  10, 11, 12, 13, 14, 15, 1, 6,  11, 0, 5, 10,
    15, 4,  9,  14, 3, 8, 13, 2, 7,  12, 5,  8,  11, 14, 1,  4,  7, 10, 13, 0, 3, 6,
    9,  12, 15, 2,  0, 7, 14, 5, 12, 3,  10, 1,  8,  15, 6,  13, 4, 11, 2,  9,
};

// The auxiliary function of round r: F, G, H and I. F in three operations,
// same values as RFC 1321's form. G = (x & z) | (y & ~z); the two halves
// never share a bit, so + gives the same value as |, and so does
// y ^ (z & (x ^ y)). The form below is faster: y & ~z does not wait for x,
// the newest chaining word, so only one operation (and the add) stands
// between x and the step's sum; the xor form puts three there, on every step
// of round 2. The benchmark builds the xor form too (SLICESUM_MD5_G_XOR).
template <int R>
SLICESUM_INLINE uint32_t Function(uint32_t x, uint32_t y, uint32_t z) {
  if constexpr (R == 0) {
    return z ^ (x & (y ^ z));
  } else if constexpr (R == 1) {
#ifdef SLICESUM_MD5_G_XOR
    return y ^ (z & (x ^ y));
#else
    return (x & z) + (y & ~z);
#endif
  } else if constexpr (R == 2) {
    return x ^ y ^ z;
  } else {
    return y ^ (x | ~z);
  }
}

// The end of step I: its sum rotated, plus b. A block ends by adding its
// starting chaining words back; step 63's word, word 1, is the one the next
// block's first step waits for, so its add-back would be one more add on
// MD5's chain. It goes onto b instead, which is ready before the sum, and
// off the chain: one cycle a block. Opaque keeps the compiler from
// splitting the addend again. start is the block's starting words.
template <int I>
SLICESUM_INLINE uint32_t StepEnd(uint32_t sum, uint32_t b, const uint32_t (&start)[4]) {
  if constexpr (I == 63) {
    b += start[1];
    Opaque(b);
  }
  return Rotl32(sum, kShift[I / 16][I % 4]) + b;
}

// The rest of the block's add-back: the words step 63 did not take.
SLICESUM_INLINE void AddBack(uint32_t (&s)[4], const uint32_t (&start)[4]) {
  s[0] += start[0];
  s[2] += start[2];
  s[3] += start[3];
}

// Step I over the chaining words s: each step turns the roles of the words
// (a, b, c, d) -> (d, a, b, c), so step I's a is word (64 - I) mod 4.
template <int I>
SLICESUM_INLINE void Step(uint32_t (&s)[4], const uint8_t* block, const uint32_t (&start)[4]) {
  constexpr int a = (64 - I) % 4, b = (65 - I) % 4, c = (66 - I) % 4, d = (67 - I) % 4;
  const uint32_t sum =
      s[a] + Function<I / 16>(s[b], s[c], s[d]) + LoadLe32(block + 4 * kWord[I]) + kConstant[I];
  s[a] = StepEnd<I>(sum, s[b], start);
}

template <int First, std::size_t... I>
SLICESUM_INLINE void Steps(uint32_t (&s)[4], const uint8_t* block, const uint32_t (&start)[4],
                           std::index_sequence<I...>) {
  (Step<First + static_cast<int>(I)>(s, block, start), ...);
}

// Group G: steps 4G to 4G + 3, one whole turn of the roles, which lets the
// kernels lay whole groups beside other work. Group 15 ends the block but
// for AddBack.
template <int G>
SLICESUM_INLINE void Group(uint32_t (&s)[4], const uint8_t* block, const uint32_t (&start)[4]) {
  Steps<4 * G>(s, block, start, std::make_index_sequence<4>());
}

// One block into the chaining words s, all 64 steps. The additions are
// written out: a loop over the words lets the compiler move them through
// vector registers, which lengthens the chain of steps
// (docs/performance.md).
SLICESUM_INLINE void Block(uint32_t (&s)[4], const uint8_t* block) {
  const uint32_t start[4] = {s[0], s[1], s[2], s[3]};
  Steps<0>(s, block, start, std::make_index_sequence<64>());
  AddBack(s, start);
}

}  // namespace md5_rounds

#endif
