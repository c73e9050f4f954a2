// The x86-64 kernel "bmi2", for processors with SSSE3, BMI1 and BMI2 but no
// SHA extensions (Intel from Haswell to before Ice Lake, AMD's Excavator):
// SHA-1's schedule in SSE registers with pshufb and palignr
// (x86/vector_schedule.h), the scalar steps with BMI2's rotation into
// another register, which saves a copy on every rotation, and BMI1's
// and-not. AVX's three-operand forms measured no faster, so none is needed.
// With PCLMULQDQ (every such processor has it) the CRC-32 runs in the same
// loop.
#if defined(_MSC_VER) && !defined(__clang__)
#define SLICESUM_KERNEL_TARGET
#else
#define SLICESUM_KERNEL_TARGET __attribute__((target("ssse3,bmi,bmi2,pclmul")))
#endif
#include "digest/x86/clmul_crc32.h"
#include "digest/x86/kernels.h"
#include "digest/x86/vector_schedule.h"

SLICESUM_KERNEL_TARGET
void Sha1CompressBmi2(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
  vector_schedule::Sha1Blocks<X86Schedule<true>>(state, data, blocks);
}

SLICESUM_KERNEL_TARGET
void Md5Sha1CompressBmi2(uint32_t md5_state[4], uint32_t sha1_state[5], const uint8_t* data,
                         uint32_t blocks) {
  vector_schedule::Md5Sha1Blocks<X86Schedule<true>, true>(md5_state, sha1_state, data, blocks);
}

SLICESUM_KERNEL_TARGET
uint32_t Md5Sha1Crc32CompressBmi2(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                  const uint8_t* data, uint32_t blocks) {
  ClmulCrc32 lanes(crc);
  vector_schedule::Md5Sha1Blocks<X86Schedule<true>, true>(md5_state, sha1_state, lanes, data,
                                                          blocks);
  return lanes.Value();
}
