// The word operations both engines are made of: a rotation, and 32-bit words
// read and written byte by byte in either order, so that the processor's own
// byte order never enters (compilers turn each into one load or store, with
// a swap where the orders differ).
#ifndef SLICESUM_DIGEST_WORDS_H
#define SLICESUM_DIGEST_WORDS_H

#include <cstddef>
#include <cstdint>
#include <utility>

// For the steps and the helpers they are made of: every one must be inlined
// into the block loop, where the working variables live in registers. Left
// to themselves, compilers may stop inlining a fold of 64 or 80 steps and
// call it, with the variables in memory (clang does; docs/performance.md).
#if defined(_MSC_VER) && !defined(__clang__)
#define SLICESUM_INLINE __forceinline
#else
#define SLICESUM_INLINE inline __attribute__((always_inline))
#endif

SLICESUM_INLINE uint32_t Rotl32(uint32_t v, int s) { return v << s | v >> (32 - s); }

// Hides how x was made: the compiler must take its value as it is here and
// cannot move operations into or out of it (a sum it would reassociate).
SLICESUM_INLINE void Opaque(uint32_t& x) {
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(x));
#else
  (void)x;
#endif
}

// Chaining words copied and added one at a time, a fold the compiler writes
// out: a loop over them lets GCC's straight-line vectorizer move them
// through a vector register and back, on the chain of steps (MD5 alone 4.5%
// slower; docs/performance.md).
template <std::size_t... K>
SLICESUM_INLINE void CopyEachWord(uint32_t* to, const uint32_t* from, std::index_sequence<K...>) {
  ((to[K] = from[K]), ...);
}
template <std::size_t... K>
SLICESUM_INLINE void AddEachWord(uint32_t* to, const uint32_t* from, std::index_sequence<K...>) {
  ((to[K] += from[K]), ...);
}
template <std::size_t N>
SLICESUM_INLINE void CopyWords(uint32_t* to, const uint32_t* from) {
  CopyEachWord(to, from, std::make_index_sequence<N>());
}
template <std::size_t N>
SLICESUM_INLINE void AddWords(uint32_t* to, const uint32_t* from) {
  AddEachWord(to, from, std::make_index_sequence<N>());
}

SLICESUM_INLINE uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

SLICESUM_INLINE uint32_t LoadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

SLICESUM_INLINE void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

SLICESUM_INLINE void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

#endif
