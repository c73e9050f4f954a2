// Entry of the digest test programs. --digest-path=portable or
// --digest-path=hardware forces SHA-1's compression for the whole run, so the
// same tests cover both; where the hardware one is missing, a hardware run
// skips everything.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "digest/internal.h"
#include "digest/md5_sha1.h"

// Tells CTest that a run was skipped (SKIP_RETURN_CODE in CMakeLists.txt).
constexpr int kSkipped = 77;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--digest-path=portable") == 0) {
      DigestSelectPath(DigestPath::kPortable);
    } else if (std::strcmp(argv[i], "--digest-path=hardware") == 0) {
      if (!DigestSelectPath(DigestPath::kHardware) && !::testing::GTEST_FLAG(list_tests)) {
        std::printf("no SHA-1 hardware compression on this build or processor: skipped\n");
        return kSkipped;
      }
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  // Which path this run forced and what it runs, for the log of every
  // architecture's run (scripts/test reports it).
  if (!::testing::GTEST_FLAG(list_tests)) {
    std::printf("MD5/SHA-1 path: %s, running the %s\n",
                DigestActivePath() == DigestPath::kHardware ? "hardware" : "portable",
                DigestKernelsName());
  }
  return RUN_ALL_TESTS();
}
