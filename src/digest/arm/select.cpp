// The Arm selector (Linux): every kernel of the family, best first, each
// usable where the system reports what it needs (getauxval).
#include <sys/auxv.h>

#include "digest/arm/kernels.h"
#include "digest/kernels.h"

#if defined(__aarch64__)
#ifndef HWCAP_SHA1
#define HWCAP_SHA1 (1 << 5)
#endif
#ifndef HWCAP_PMULL
#define HWCAP_PMULL (1 << 4)
#endif
#else
#ifndef HWCAP_ARM_NEON
#define HWCAP_ARM_NEON (1 << 12)
#endif
#endif

int FamilyKernels(DigestKernel kernels[kMaxFamilyKernels]) {
  const unsigned long hwcap = getauxval(AT_HWCAP);
  int n = 0;
#if defined(__aarch64__)
  kernels[n++] = {"sha1",
                  "the Armv8 SHA1 instructions",
                  Sha1CompressArmSha1,
                  Md5Sha1CompressArmSha1,
                  (hwcap & HWCAP_SHA1) != 0,
                  (hwcap & HWCAP_PMULL) != 0 ? Md5Sha1Crc32CompressArmSha1 : nullptr};
  // NEON is part of 64-bit Arm.
  kernels[n++] = {"neon", "NEON", Sha1CompressNeon, Md5Sha1CompressNeon, true, nullptr};
#else
  kernels[n++] = {
      "neon", "NEON", Sha1CompressNeon, Md5Sha1CompressNeon, (hwcap & HWCAP_ARM_NEON) != 0,
      nullptr};
#endif
  return n;
}

// No lane kernel here: no Arm processor is at hand to show that NEON lanes
// pay (docs/performance.md); the portable one serves.
int FamilyLaneKernels(LaneKernel*) { return 0; }
