// The avx512 lane kernel: 16 messages side by side (avx512_lanes.h), for
// processors with AVX-512F but no VPCLMULQDQ (Intel's Skylake to Cooper
// Lake): each message's CRC-32 is left to the caller's engine, as 128-bit
// carry-less multiplies for 16 messages would cost more in the loop than
// the engine's pass over them (docs/performance.md).
// GCC 12's AVX-512 intrinsics pass an unset register as the source of
// lanes that no mask leaves out (_mm512_undefined_epi32), which its own
// analysis then reports as maybe used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "digest/x86/kernels.h"

// The instructions these functions use, where the compiler would otherwise
// refuse them; no other function of the program is built with them.
#if defined(_MSC_VER) && !defined(__clang__)
#define SLICESUM_KERNEL_TARGET
#else
#define SLICESUM_KERNEL_TARGET __attribute__((target("avx512f")))
#endif

#include "digest/lane_loops.h"
#include "digest/x86/avx512_lanes.h"

SLICESUM_KERNEL_TARGET void Md5Sha1HashManyAvx512(const Md5Sha1Message* messages, int count,
                                                  Md5Sha1Digests* digests) {
  lane_loops::HashMany<Avx512Lanes<lane_loops::NoCrc32>>(messages, count, digests);
}
