// MD5's step, its four functions and its word load: shared by the reference
// Md5Body and the kernels that run MD5 beside SHA-1.
#ifndef SLICESUM_DIGEST_MD5_STEPS_H
#define SLICESUM_DIGEST_MD5_STEPS_H

#include <cstdint>

namespace md5_steps {

// Little-endian on every processor; compilers turn this into one load.
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t Rotl32(uint32_t v, int s) { return v << s | v >> (32 - s); }

// F in three operations; same values as RFC 1321's form.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }

// G = (x & z) | (y & ~z); the two halves never share a bit, so + gives the
// same value as |, and so does y ^ (z & (x ^ y)). The form below is faster:
// y & ~z does not wait for x, the newest chaining word, so only one operation
// (and the add) stands between x and the step's sum; the xor form puts three
// there, on every step of round 2. The benchmark builds the xor form too
// (SLICESUM_MD5_G_XOR) to keep that measured.
#ifdef SLICESUM_MD5_G_XOR
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
#else
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
#endif
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

}  // namespace md5_steps

// One step: message word k of the block at p, shift s, additive constant t.
#define MD5_STEP(f, a, b, c, d, p, k, s, t)                                        \
  do {                                                                             \
    (a) += md5_steps::f((b), (c), (d)) + md5_steps::LoadLe32((p) + 4 * (k)) + (t); \
    (a) = md5_steps::Rotl32((a), (s)) + (b);                                       \
  } while (0)

// Four steps, one turn of the chaining words (a, b, c, d) -> (d, a, b, c)
// and on: every group of four in MD5 has this shape, which lets the kernels
// interleave whole groups with other work.
#define MD5_FOUR_STEPS(f, a, b, c, d, p, k0, s0, t0, k1, s1, t1, k2, s2, t2, k3, s3, t3) \
  do {                                                                                   \
    MD5_STEP(f, a, b, c, d, p, k0, s0, t0);                                              \
    MD5_STEP(f, d, a, b, c, p, k1, s1, t1);                                              \
    MD5_STEP(f, c, d, a, b, p, k2, s2, t2);                                              \
    MD5_STEP(f, b, c, d, a, p, k3, s3, t3);                                              \
  } while (0)

// The MD5 half of a kernel that runs MD5 beside SHA-1: the chaining words in
// the locals ma, mb, mc, md, loaded and stored once per run of blocks, and
// group n over the block at `block`. BLOCK_BEGIN keeps the words a block
// starts from, BLOCK_END adds them back, as Md5Body does.
#define MD5_KERNEL_LOAD(state) \
  uint32_t ma = (state)[0], mb = (state)[1], mc = (state)[2], md = (state)[3]
#define MD5_KERNEL_STORE(state) \
  do {                          \
    (state)[0] = ma;            \
    (state)[1] = mb;            \
    (state)[2] = mc;            \
    (state)[3] = md;            \
  } while (0)
#define MD5_KERNEL_BLOCK_BEGIN const uint32_t ma_in = ma, mb_in = mb, mc_in = mc, md_in = md
#define MD5_KERNEL_BLOCK_END \
  do {                       \
    ma += ma_in;             \
    mb += mb_in;             \
    mc += mc_in;             \
    md += md_in;             \
  } while (0)
#define MD5_KERNEL_Q(f, k0, s0, t0, k1, s1, t1, k2, s2, t2, k3, s3, t3) \
  MD5_FOUR_STEPS(f, ma, mb, mc, md, block, k0, s0, t0, k1, s1, t1, k2, s2, t2, k3, s3, t3)
#define MD5_KERNEL_GROUP(n) MD5_GROUP_##n(MD5_KERNEL_Q)

// The sixteen groups of four, in order, each a macro call Q(f, k0, s0, t0,
// ..., k3, s3, t3): RFC 1321's message-word orders, shifts and constants.
// A kernel defines its Q and expands MD5_GROUP_n where it wants group n.
#define MD5_GROUP_0(Q) \
  Q(F, 0, 7, 0xd76aa478, 1, 12, 0xe8c7b756, 2, 17, 0x242070db, 3, 22, 0xc1bdceee)
#define MD5_GROUP_1(Q) \
  Q(F, 4, 7, 0xf57c0faf, 5, 12, 0x4787c62a, 6, 17, 0xa8304613, 7, 22, 0xfd469501)
#define MD5_GROUP_2(Q) \
  Q(F, 8, 7, 0x698098d8, 9, 12, 0x8b44f7af, 10, 17, 0xffff5bb1, 11, 22, 0x895cd7be)
#define MD5_GROUP_3(Q) \
  Q(F, 12, 7, 0x6b901122, 13, 12, 0xfd987193, 14, 17, 0xa679438e, 15, 22, 0x49b40821)
#define MD5_GROUP_4(Q) \
  Q(G, 1, 5, 0xf61e2562, 6, 9, 0xc040b340, 11, 14, 0x265e5a51, 0, 20, 0xe9b6c7aa)
#define MD5_GROUP_5(Q) \
  Q(G, 5, 5, 0xd62f105d, 10, 9, 0x02441453, 15, 14, 0xd8a1e681, 4, 20, 0xe7d3fbc8)
#define MD5_GROUP_6(Q) \
  Q(G, 9, 5, 0x21e1cde6, 14, 9, 0xc33707d6, 3, 14, 0xf4d50d87, 8, 20, 0x455a14ed)
#define MD5_GROUP_7(Q) \
  Q(G, 13, 5, 0xa9e3e905, 2, 9, 0xfcefa3f8, 7, 14, 0x676f02d9, 12, 20, 0x8d2a4c8a)
#define MD5_GROUP_8(Q) \
  Q(H, 5, 4, 0xfffa3942, 8, 11, 0x8771f681, 11, 16, 0x6d9d6122, 14, 23, 0xfde5380c)
#define MD5_GROUP_9(Q) \
  Q(H, 1, 4, 0xa4beea44, 4, 11, 0x4bdecfa9, 7, 16, 0xf6bb4b60, 10, 23, 0xbebfbc70)
#define MD5_GROUP_10(Q) \
  Q(H, 13, 4, 0x289b7ec6, 0, 11, 0xeaa127fa, 3, 16, 0xd4ef3085, 6, 23, 0x04881d05)
#define MD5_GROUP_11(Q) \
  Q(H, 9, 4, 0xd9d4d039, 12, 11, 0xe6db99e5, 15, 16, 0x1fa27cf8, 2, 23, 0xc4ac5665)
#define MD5_GROUP_12(Q) \
  Q(I, 0, 6, 0xf4292244, 7, 10, 0x432aff97, 14, 15, 0xab9423a7, 5, 21, 0xfc93a039)
#define MD5_GROUP_13(Q) \
  Q(I, 12, 6, 0x655b59c3, 3, 10, 0x8f0ccc92, 10, 15, 0xffeff47d, 1, 21, 0x85845dd1)
#define MD5_GROUP_14(Q) \
  Q(I, 8, 6, 0x6fa87e4f, 15, 10, 0xfe2ce6e0, 6, 15, 0xa3014314, 13, 21, 0x4e0811a1)
#define MD5_GROUP_15(Q) \
  Q(I, 4, 6, 0xf7537e82, 11, 10, 0xbd3af235, 2, 15, 0x2ad7d2bb, 9, 21, 0xeb86d391)

#endif
