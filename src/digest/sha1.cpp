// SHA-1 engine: FIPS 180-1, whole blocks compressed where they lie, and the
// portable compression, the reference: 80 steps written out one by one over
// a 16-word circular schedule. The dispatcher may run a processor's
// compression in its place.
#include "digest/sha1.h"

#include <cstring>

#include "digest/internal.h"
#include "digest/kernels.h"
#include "digest/sha1_steps.h"
#include "digest/wipe.h"

uint32_t sha1_schedule[16];

namespace {

inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

// The schedule lives in sha1_schedule itself, as the compression's contract
// says: slot t mod 16 holds word t.
#define W(t) SHA1_WORD(sha1_schedule, t)

void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64]) {
  sha1_schedule[0] = sha1_steps::LoadBe32(block + 0);
  sha1_schedule[1] = sha1_steps::LoadBe32(block + 4);
  sha1_schedule[2] = sha1_steps::LoadBe32(block + 8);
  sha1_schedule[3] = sha1_steps::LoadBe32(block + 12);
  sha1_schedule[4] = sha1_steps::LoadBe32(block + 16);
  sha1_schedule[5] = sha1_steps::LoadBe32(block + 20);
  sha1_schedule[6] = sha1_steps::LoadBe32(block + 24);
  sha1_schedule[7] = sha1_steps::LoadBe32(block + 28);
  sha1_schedule[8] = sha1_steps::LoadBe32(block + 32);
  sha1_schedule[9] = sha1_steps::LoadBe32(block + 36);
  sha1_schedule[10] = sha1_steps::LoadBe32(block + 40);
  sha1_schedule[11] = sha1_steps::LoadBe32(block + 44);
  sha1_schedule[12] = sha1_steps::LoadBe32(block + 48);
  sha1_schedule[13] = sha1_steps::LoadBe32(block + 52);
  sha1_schedule[14] = sha1_steps::LoadBe32(block + 56);
  sha1_schedule[15] = sha1_steps::LoadBe32(block + 60);

  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  uint32_t e = state[4];

  // Steps 0 to 19.
  SHA1_STEP(SHA1_F1, a, b, c, d, e, W(0), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, W(1), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, W(2), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, W(3), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, W(4), 0x5a827999);
  SHA1_STEP(SHA1_F1, a, b, c, d, e, W(5), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, W(6), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, W(7), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, W(8), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, W(9), 0x5a827999);
  SHA1_STEP(SHA1_F1, a, b, c, d, e, W(10), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, W(11), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, W(12), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, W(13), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, W(14), 0x5a827999);
  SHA1_STEP(SHA1_F1, a, b, c, d, e, W(15), 0x5a827999);
  SHA1_STEP(SHA1_F1, e, a, b, c, d, W(16), 0x5a827999);
  SHA1_STEP(SHA1_F1, d, e, a, b, c, W(17), 0x5a827999);
  SHA1_STEP(SHA1_F1, c, d, e, a, b, W(18), 0x5a827999);
  SHA1_STEP(SHA1_F1, b, c, d, e, a, W(19), 0x5a827999);
  // Steps 20 to 39.
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(20), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(21), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(22), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(23), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(24), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(25), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(26), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(27), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(28), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(29), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(30), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(31), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(32), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(33), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(34), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(35), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(36), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(37), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(38), 0x6ed9eba1);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(39), 0x6ed9eba1);
  // Steps 40 to 59.
  SHA1_STEP(SHA1_F3, a, b, c, d, e, W(40), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, W(41), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, W(42), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, W(43), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, W(44), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, a, b, c, d, e, W(45), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, W(46), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, W(47), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, W(48), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, W(49), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, a, b, c, d, e, W(50), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, W(51), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, W(52), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, W(53), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, W(54), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, a, b, c, d, e, W(55), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, e, a, b, c, d, W(56), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, d, e, a, b, c, W(57), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, c, d, e, a, b, W(58), 0x8f1bbcdc);
  SHA1_STEP(SHA1_F3, b, c, d, e, a, W(59), 0x8f1bbcdc);
  // Steps 60 to 79.
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(60), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(61), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(62), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(63), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(64), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(65), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(66), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(67), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(68), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(69), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(70), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(71), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(72), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(73), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(74), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, a, b, c, d, e, W(75), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, e, a, b, c, d, W(76), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, d, e, a, b, c, W(77), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, c, d, e, a, b, W(78), 0xca62c1d6);
  SHA1_STEP(SHA1_F2, b, c, d, e, a, W(79), 0xca62c1d6);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

#undef W

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  for (; blocks != 0; --blocks, data += 64) Sha1TransformPortable(state, data);
}

void Sha1Transform(uint32_t state[5], const uint8_t block[64]) {
  Sha1CompressBlocks(state, block, 1);
}

void Sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->state[4] = 0xc3d2e1f0;
  context->count_lo = 0;
  context->count_hi = 0;
}

uint32_t Sha1CountBytes(Sha1Context* context, uint32_t length) {
  const uint32_t n = (context->count_lo >> 3) & 63;
  // Adds length * 8 to the 64-bit bit count, exactly, in 32-bit steps.
  const uint32_t added_bits = length << 3;
  context->count_lo += added_bits;
  if (context->count_lo < added_bits) context->count_hi++;
  context->count_hi += length >> 29;
  return n;
}

void Sha1Update(Sha1Context* context, const void* data, uint32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t n = Sha1CountBytes(context, length);

  // The tests are written as differences so that they cannot wrap for lengths
  // near 2^32 (n + length or i + 63 could).
  uint32_t i = 0;
  if (length > 63 - n) {
    std::memcpy(context->buffer + n, bytes, 64 - n);
    Sha1Transform(context->state, context->buffer);
    i = 64 - n;
    // The whole blocks behind it, in one call: the hardware compression keeps
    // the chaining value in registers from block to block.
    const uint32_t blocks = (length - i) / 64;
    if (blocks != 0) Sha1CompressBlocks(context->state, bytes + i, blocks);
    i += blocks * 64;
    n = 0;
  }
  std::memcpy(context->buffer + n, bytes + i, length - i);
}

void Sha1Final(uint8_t digest[20], Sha1Context* context) {
  uint8_t length_field[8];
  StoreBe32(length_field, context->count_hi);
  StoreBe32(length_field + 4, context->count_lo);

  static const uint8_t kPadStart = 0x80;
  static const uint8_t kZero = 0;
  Sha1Update(context, &kPadStart, 1);
  while ((context->count_lo & 0x1f8) != 0x1c0) Sha1Update(context, &kZero, 1);
  Sha1Update(context, length_field, 8);

  for (int i = 0; i < 5; ++i) StoreBe32(digest + 4 * i, context->state[i]);

  // Compressing the zeroed buffer into the zeroed state leaves the shared
  // schedule all zero too, so no trace of the message stays behind.
  WipeMemory(context->buffer, sizeof context->buffer);
  WipeMemory(context->state, sizeof context->state);
  context->count_lo = 0;
  context->count_hi = 0;
  WipeMemory(length_field, sizeof length_field);
  Sha1Transform(context->state, context->buffer);
}
