// MD5 message digest (RFC 1321), computed incrementally over a caller-owned context.
#ifndef SLICESUM_DIGEST_MD5_H
#define SLICESUM_DIGEST_MD5_H

#include <cstdint>

struct Md5Context {
  uint32_t count_lo;   // bytes absorbed, modulo 2^29; low six bits = bytes waiting in buffer
  uint32_t count_hi;   // carries out of count_lo: whole 2^29-byte units
  uint32_t state[4];   // chaining words A, B, C, D
  uint8_t buffer[64];  // the pending incomplete block
  uint32_t block[16];  // unused scratch; cleared with the rest by Md5Final
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, uint32_t size);
// Writes the 16-byte digest and wipes the context; Md5Init it before reuse.
void Md5Final(uint8_t digest[16], Md5Context* context);

#endif
