// The x86-64 kernel "sse2" with the CRC-32 in its loop, for the processors
// of that kernel that have PCLMULQDQ (Westmere to Ivy Bridge, Bulldozer to
// Piledriver, Silvermont): the loop of sse2.cpp, with the CRC's lanes
// folded in the vector unit beside it. A file of its own, since everything
// in it is built for PCLMULQDQ, and the kernel's other two loops must run
// on every x86-64 processor.
#if defined(_MSC_VER) && !defined(__clang__)
#define SLICESUM_KERNEL_TARGET
#else
#define SLICESUM_KERNEL_TARGET __attribute__((target("pclmul")))
#endif
#include "digest/x86/clmul_crc32.h"
#include "digest/x86/kernels.h"
#include "digest/x86/vector_schedule.h"

SLICESUM_KERNEL_TARGET
uint32_t Md5Sha1Crc32CompressSse2(uint32_t md5_state[4], uint32_t sha1_state[5], uint32_t crc,
                                  const uint8_t* data, uint32_t blocks) {
  ClmulCrc32 lanes(crc);
  vector_schedule::Md5Sha1Blocks<X86Schedule<false>, false>(md5_state, sha1_state, lanes, data,
                                                            blocks);
  return lanes.Value();
}
