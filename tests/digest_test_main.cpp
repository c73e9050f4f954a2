// Entry of the digest test programs. --digest-kernel=NAME forces one kernel
// for the whole run, so the same tests cover each (CTest registers them once
// per kernel of the build), and --lane-kernel=NAME one lane kernel; where
// the processor cannot run it, the run skips everything.
// --expect-digest-kernels=A,B,... and --expect-lane-kernels=A,B,... check
// that the build lists exactly those kernels, best first, as CMake names
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "digest/internal.h"

// Tells CTest that a run was skipped (SKIP_RETURN_CODE in CMakeLists.txt).
constexpr int kSkipped = 77;

namespace {

std::string KernelList() {
  std::string names;
  for (int i = 0; i < DigestKernelCount(); ++i) {
    if (i != 0) names += ',';
    names += DigestKernelAt(i).name;
  }
  return names;
}

std::string LaneKernelList() {
  std::string names;
  for (int i = 0; i < DigestLaneKernelCount(); ++i) {
    if (i != 0) names += ',';
    names += DigestLaneKernelAt(i).name;
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  for (int i = 1; i < argc; ++i) {
    const char* kernel_flag = "--digest-kernel=";
    const char* expect_flag = "--expect-digest-kernels=";
    if (std::strncmp(argv[i], kernel_flag, std::strlen(kernel_flag)) == 0) {
      const char* name = argv[i] + std::strlen(kernel_flag);
      if (DigestSelectKernel(name) || listing) continue;
      for (int k = 0; k < DigestKernelCount(); ++k) {
        if (std::strcmp(DigestKernelAt(k).name, name) == 0) {
          std::printf("the %s kernel needs %s, which this processor lacks: skipped\n", name,
                      DigestKernelAt(k).needs);
          return kSkipped;
        }
      }
      std::fprintf(stderr, "%s: no kernel named %s here; the kernels: %s\n", argv[0], name,
                   KernelList().c_str());
      return 2;
    }
    if (std::strncmp(argv[i], expect_flag, std::strlen(expect_flag)) == 0) {
      const std::string expected = argv[i] + std::strlen(expect_flag);
      if (KernelList() == expected) {
        std::printf("the kernels: %s\n", expected.c_str());
        return 0;
      }
      std::fprintf(stderr, "%s: the build lists the kernels %s, CMake names %s\n", argv[0],
                   KernelList().c_str(), expected.c_str());
      return 1;
    }
    const char* lane_flag = "--lane-kernel=";
    const char* expect_lanes_flag = "--expect-lane-kernels=";
    if (std::strncmp(argv[i], lane_flag, std::strlen(lane_flag)) == 0) {
      const char* name = argv[i] + std::strlen(lane_flag);
      if (DigestSelectLaneKernel(name) || listing) continue;
      for (int k = 0; k < DigestLaneKernelCount(); ++k) {
        if (std::strcmp(DigestLaneKernelAt(k).name, name) == 0) {
          std::printf("the %s lane kernel needs %s, which this processor lacks: skipped\n", name,
                      DigestLaneKernelAt(k).needs);
          return kSkipped;
        }
      }
      std::fprintf(stderr, "%s: no lane kernel named %s here; the lane kernels: %s\n", argv[0],
                   name, LaneKernelList().c_str());
      return 2;
    }
    if (std::strncmp(argv[i], expect_lanes_flag, std::strlen(expect_lanes_flag)) == 0) {
      const std::string expected = argv[i] + std::strlen(expect_lanes_flag);
      if (LaneKernelList() == expected) {
        std::printf("the lane kernels: %s\n", expected.c_str());
        return 0;
      }
      std::fprintf(stderr, "%s: the build lists the lane kernels %s, CMake names %s\n", argv[0],
                   LaneKernelList().c_str(), expected.c_str());
      return 1;
    }
    std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
    return 2;
  }
  // Which kernel this run runs, for the log of every architecture's run
  // (scripts/test reports it).
  if (!listing) {
    const DigestKernel& kernel = DigestActiveKernel();
    std::printf("MD5/SHA-1 kernel: %s (needs %s)%s\n", kernel.name, kernel.needs,
                kernel.md5_sha1_crc32 != nullptr ? ", with the CRC-32 in its loop" : "");
    const LaneKernel& lanes = DigestActiveLaneKernel();
    std::printf("Lane kernel: %s (needs %s), %d lanes\n", lanes.name, lanes.needs, lanes.lanes);
  }
  return RUN_ALL_TESTS();
}
