// SHA-1's step, its three functions, its word load and its schedule: shared
// by the reference compression and the kernel that runs it beside MD5.
#ifndef SLICESUM_DIGEST_SHA1_STEPS_H
#define SLICESUM_DIGEST_SHA1_STEPS_H

#include <cstdint>

namespace sha1_steps {

// Big-endian on every processor; compilers turn this into a load and a swap.
inline uint32_t LoadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline uint32_t Rotl32(uint32_t v, int s) { return v << s | v >> (32 - s); }

}  // namespace sha1_steps

// Choice in three operations and majority in four; same values as the
// standard's forms. Parity is the plain three-way xor.
#define SHA1_F1(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) ((((b) | (c)) & (d)) | ((b) & (c)))

// Schedule word t of the 16-word circular window w: t below 16 is the
// message word already in slot t; later words are made in slot t mod 16,
// over word t - 16. With a constant t the test folds away.
// clang-format off
#define SHA1_WORD(w, t)                                                              \
  ((t) < 16 ? (w)[(t) & 15]                                                          \
            : ((w)[(t) & 15] = sha1_steps::Rotl32((w)[((t) - 3) & 15] ^              \
                                                  (w)[((t) - 8) & 15] ^              \
                                                  (w)[((t) - 14) & 15] ^ (w)[(t) & 15], 1)))
// clang-format on

#define SHA1_STEP(f, a, b, c, d, e, x, k)                             \
  do {                                                                \
    (e) += sha1_steps::Rotl32((a), 5) + f((b), (c), (d)) + (x) + (k); \
    (b) = sha1_steps::Rotl32((b), 30);                                \
  } while (0)

// Steps t to t + 4 (t a multiple of 5), one turn of the working variables
// (a, b, c, d, e) -> (e, a, b, c, d) and on, all with function f and
// constant k: every group of five in SHA-1 has this shape.
#define SHA1_FIVE_STEPS(f, k, a, b, c, d, e, w, t)         \
  do {                                                     \
    SHA1_STEP(f, a, b, c, d, e, SHA1_WORD(w, (t) + 0), k); \
    SHA1_STEP(f, e, a, b, c, d, SHA1_WORD(w, (t) + 1), k); \
    SHA1_STEP(f, d, e, a, b, c, SHA1_WORD(w, (t) + 2), k); \
    SHA1_STEP(f, c, d, e, a, b, SHA1_WORD(w, (t) + 3), k); \
    SHA1_STEP(f, b, c, d, e, a, SHA1_WORD(w, (t) + 4), k); \
  } while (0)

#endif
