// SHA-1 message digest (FIPS 180-1), computed incrementally over a caller-owned context.
#ifndef SLICESUM_DIGEST_SHA1_H
#define SLICESUM_DIGEST_SHA1_H

#include <cstdint>

struct Sha1Context {
  uint32_t state[5];   // chaining words H0 to H4
  uint32_t count_lo;   // message length in bits, low word; bits 3..8 = bytes waiting in buffer
  uint32_t count_hi;   // message length in bits, high word
  uint8_t buffer[64];  // the pending incomplete block
};

// The engine compresses in one process-wide scratch area, so it serves one
// thread at a time.
void Sha1Init(Sha1Context* context);
void Sha1Update(Sha1Context* context, const void* data, uint32_t length);
// Writes the 20-byte digest and wipes the context; Sha1Init it before reuse.
void Sha1Final(uint8_t digest[20], Sha1Context* context);

#endif
