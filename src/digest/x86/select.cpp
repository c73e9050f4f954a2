// The x86-64 selector: every kernel of the family, best first, each usable
// where the processor reports what it needs. All are compiled for every
// x86-64 processor, through function-level targets.
#include "digest/kernels.h"
#include "digest/x86/kernels.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace {

struct Features {
  unsigned int leaf1_ecx = 0;
  unsigned int leaf7_ebx = 0;
  unsigned int leaf7_ecx = 0;
  // The register state the system saves (XCR0): a vector unit is usable
  // only where the system keeps its registers across a switch.
  unsigned long long saved_state = 0;
};

Features ReadFeatures() {
  Features f;
#if defined(_MSC_VER) && !defined(__clang__)
  int regs[4];
  __cpuid(regs, 0);
  const int max_leaf = regs[0];
  __cpuid(regs, 1);
  f.leaf1_ecx = static_cast<unsigned int>(regs[2]);
  if (max_leaf >= 7) {
    __cpuidex(regs, 7, 0);
    f.leaf7_ebx = static_cast<unsigned int>(regs[1]);
    f.leaf7_ecx = static_cast<unsigned int>(regs[2]);
  }
#else
  unsigned int eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) f.leaf1_ecx = ecx;
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.leaf7_ebx = ebx;
    f.leaf7_ecx = ecx;
  }
#endif
  if ((f.leaf1_ecx >> 27 & 1) != 0) {  // OSXSAVE: xgetbv may be asked
#if defined(_MSC_VER) && !defined(__clang__)
    f.saved_state = _xgetbv(0);
#else
    unsigned int low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    f.saved_state = static_cast<unsigned long long>(high) << 32 | low;
#endif
  }
  return f;
}

bool Bit(unsigned int word, int bit) { return (word >> bit & 1) != 0; }

}  // namespace

int FamilyKernels(DigestKernel kernels[kMaxFamilyKernels]) {
  const Features f = ReadFeatures();
  const bool ssse3 = Bit(f.leaf1_ecx, 9);
  const bool sse4_1 = Bit(f.leaf1_ecx, 19);
  const bool bmi1 = Bit(f.leaf7_ebx, 3);
  const bool bmi2 = Bit(f.leaf7_ebx, 8);
  const bool sha = Bit(f.leaf7_ebx, 29);
  // The CRC-32 in the loop: every processor of the first two has it, and
  // many of the third's (from Westmere and Bulldozer on).
  const bool pclmul = Bit(f.leaf1_ecx, 1);
  int n = 0;
  kernels[n++] = {"sha-ni",
                  "SHA, SSSE3, SSE4.1",
                  Sha1CompressShaNi,
                  Md5Sha1CompressShaNi,
                  sha && ssse3 && sse4_1,
                  pclmul ? Md5Sha1Crc32CompressShaNi : nullptr};
  kernels[n++] = {"bmi2",
                  "SSSE3, BMI1, BMI2",
                  Sha1CompressBmi2,
                  Md5Sha1CompressBmi2,
                  ssse3 && bmi1 && bmi2,
                  pclmul ? Md5Sha1Crc32CompressBmi2 : nullptr};
  // SSE2 is part of x86-64.
  kernels[n++] = {"sse2",
                  "SSE2",
                  Sha1CompressSse2,
                  Md5Sha1CompressSse2,
                  true,
                  pclmul ? Md5Sha1Crc32CompressSse2 : nullptr};
  return n;
}

int FamilyLaneKernels(LaneKernel kernels[kMaxFamilyLaneKernels]) {
  const Features f = ReadFeatures();
  // The SSE and AVX halves of the registers (XCR0 bits 1 and 2), and for
  // AVX-512 the mask registers and both upper parts (bits 5 to 7).
  const bool avx_state = (f.saved_state & 0x6) == 0x6;
  const bool avx512_state = (f.saved_state & 0xe6) == 0xe6;
  const bool avx2 = Bit(f.leaf1_ecx, 28) && Bit(f.leaf7_ebx, 5) && avx_state;
  const bool avx512f = Bit(f.leaf7_ebx, 16) && avx512_state;
  // Each message's CRC-32 folded in the loop too: 512 bits at a time where
  // the carry-less multiply has a 512-bit form, 128 on AVX2 (every
  // processor with AVX2 has that).
  const bool pclmul = Bit(f.leaf1_ecx, 1);
  const bool vpclmulqdq = Bit(f.leaf7_ecx, 10);
  int n = 0;
  // The costs as measured on Zen 5 (engine_bench, BM_Lanes against
  // BM_Fused; docs/performance.md): a block of all 16 lanes against one
  // block of one message on the sha-ni kernel.
  kernels[n++] = {"avx512-clmul",
                  "AVX-512F, PCLMULQDQ, VPCLMULQDQ",
                  Md5Sha1HashManyAvx512Clmul,
                  16,
                  260,
                  avx512f && pclmul && vpclmulqdq,
                  true};
  kernels[n++] = {"avx512", "AVX-512F", Md5Sha1HashManyAvx512, 16, 260, avx512f, false};
  kernels[n++] = {"avx2", "AVX2, PCLMULQDQ", Md5Sha1HashManyAvx2, 16, 820, avx2 && pclmul, true};
  return n;
}
