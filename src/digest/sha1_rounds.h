// SHA-1's rounds (FIPS 180-1), stated once: the four rounds' functions and
// constants, the message schedule over a circular window of 16 words, and a
// step as a template over its number, so that the compiler writes the 80
// steps out with every constant an immediate. The reference compression and
// the portable kernel that runs it beside MD5 are made of these steps.
#ifndef SLICESUM_DIGEST_SHA1_ROUNDS_H
#define SLICESUM_DIGEST_SHA1_ROUNDS_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/words.h"

namespace sha1_rounds {

// H0 to H4 before the first block.
constexpr uint32_t kInitial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// The constant of each round of twenty steps.
constexpr uint32_t kConstant[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

// Choose in three operations and Majority in four; the same values as the
// standard's forms.
SLICESUM_INLINE uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return ((c ^ d) & b) ^ d; }
SLICESUM_INLINE uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
SLICESUM_INLINE uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) {
  return ((b | c) & d) | (b & c);
}

// The function of round r.
template <int R>
SLICESUM_INLINE uint32_t Function(uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (R == 0) {
    return Choose(b, c, d);
  } else if constexpr (R == 2) {
    return Majority(b, c, d);
  } else {
    return Parity(b, c, d);
  }
}

// Schedule word T from the window w, where word t lives in slot t mod 16:
// below 16 the message word already there, later ones made in place of word
// T - 16.
template <int T>
SLICESUM_INLINE uint32_t Word(uint32_t (&w)[16]) {
  if constexpr (T >= 16) {
    w[T & 15] = Rotl32(w[(T - 3) & 15] ^ w[(T - 8) & 15] ^ w[(T - 14) & 15] ^ w[T & 15], 1);
  }
  return w[T & 15];
}

// Step T over the working variables v with the window w: each step turns
// their roles (a, b, c, d, e) -> (e, a, b, c, d), so step T's a is variable
// (80 - T) mod 5.
template <int T>
SLICESUM_INLINE void Step(uint32_t (&v)[5], uint32_t (&w)[16]) {
  constexpr int a = (80 - T) % 5, b = (81 - T) % 5, c = (82 - T) % 5, d = (83 - T) % 5,
                e = (84 - T) % 5;
  v[e] += Rotl32(v[a], 5) + Function<T / 20>(v[b], v[c], v[d]) + Word<T>(w) + kConstant[T / 20];
  v[b] = Rotl32(v[b], 30);
}

template <int First, std::size_t... T>
SLICESUM_INLINE void Steps(uint32_t (&v)[5], uint32_t (&w)[16], std::index_sequence<T...>) {
  (Step<First + static_cast<int>(T)>(v, w), ...);
}

// The message words of a block into the window, written out, so that the
// steps take the words from registers rather than from the window again.
template <std::size_t... K>
SLICESUM_INLINE void LoadWords(uint32_t (&w)[16], const uint8_t* block, std::index_sequence<K...>) {
  ((w[K] = LoadBe32(block + 4 * K)), ...);
}

SLICESUM_INLINE void LoadBlock(uint32_t (&w)[16], const uint8_t* block) {
  LoadWords(w, block, std::make_index_sequence<16>());
}

// One block, already in the window w, into the chaining words state.
// The additions are written out: a loop over the words lets the compiler
// move them through vector registers, which lengthens the chain of steps.
SLICESUM_INLINE void Block(uint32_t state[5], uint32_t (&w)[16]) {
  uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
  Steps<0>(v, w, std::make_index_sequence<80>());
  state[0] += v[0];
  state[1] += v[1];
  state[2] += v[2];
  state[3] += v[3];
  state[4] += v[4];
}

}  // namespace sha1_rounds

#endif
