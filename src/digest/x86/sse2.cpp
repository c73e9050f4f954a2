// The x86-64 kernel "sse2", which every x86-64 processor runs: SHA-1's
// schedule in SSE registers made of SSE2's shifts and shuffles
// (x86/vector_schedule.h), its steps and MD5's in scalar code. Its loop
// with the CRC-32 is in sse2_crc32.cpp.
#define SLICESUM_KERNEL_TARGET
#include "digest/x86/kernels.h"
#include "digest/x86/vector_schedule.h"

void Sha1CompressSse2(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  vector_schedule::Sha1Blocks<X86Schedule<false>>(state, data, blocks);
}

void Md5Sha1CompressSse2(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                         uint32_t blocks) {
  vector_schedule::Md5Sha1Blocks<X86Schedule<false>, false>(md5_state, sha1_state, data, blocks);
}
