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

void Sha1Init(Sha1Context* context);
void Sha1Update(Sha1Context* context, const void* data, uint32_t length);
// Writes the 20-byte digest and wipes the context; Sha1Init it before reuse.
void Sha1Final(uint8_t digest[20], Sha1Context* context);

// Internal to the engine; declared for its tests.
//
// Compresses one 64-byte block, at any address, into state: on the
// processor's SHA instructions when it has them, else in portable code. Both
// leave the same state and the same sha1_schedule.
void Sha1Transform(uint32_t state[5], const uint8_t block[64]);
// The compression's message-schedule window, shared by every context (so the
// engine serves one thread at a time). After a compression slot k holds
// schedule word 64 + k; after Sha1Final it is all zero.
extern uint32_t sha1_schedule[16];

// For tests and benchmarks: forces the compression that Sha1Transform runs.
// Returns false, and changes nothing, when kHardware is asked for on a build
// or processor without it.
enum class Sha1Path { kPortable, kHardware };
bool Sha1SelectPath(Sha1Path path);
// The compression that Sha1Transform runs now.
Sha1Path Sha1ActivePath();

#endif
