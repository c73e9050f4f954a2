// SHA-1 engine: FIPS 180-1, whole blocks compressed where they lie, and the
// portable kernel's SHA-1, the reference: the 80 steps of sha1_rounds.h over
// the 16-word circular schedule in sha1_schedule, written out by the
// compiler. The dispatcher may run a processor's kernel in its place.
#include "digest/sha1.h"

#include <cstring>

#include "digest/internal.h"
#include "digest/kernels.h"
#include "digest/sha1_rounds.h"
#include "digest/wipe.h"
#include "digest/words.h"

uint32_t sha1_schedule[16];

// The schedule lives in sha1_schedule itself, as the compression's contract
// says: slot t mod 16 holds word t.
void Sha1CompressPortable(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  for (; blocks != 0; --blocks, data += 64) {
    sha1_rounds::LoadBlock(sha1_schedule, data);
    sha1_rounds::Block(state, sha1_schedule);
  }
}

void Sha1Transform(uint32_t state[5], const uint8_t block[64]) { Sha1Compress(state, block, 1); }

void Sha1Init(Sha1Context* context) {
  context->state[0] = sha1_rounds::kInitial[0];
  context->state[1] = sha1_rounds::kInitial[1];
  context->state[2] = sha1_rounds::kInitial[2];
  context->state[3] = sha1_rounds::kInitial[3];
  context->state[4] = sha1_rounds::kInitial[4];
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
    // The whole blocks behind it, in one call: the kernels keep the chaining
    // value in registers from block to block.
    const uint32_t blocks = (length - i) / 64;
    if (blocks != 0) Sha1Compress(context->state, bytes + i, blocks);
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
