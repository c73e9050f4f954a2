// The program as shipped (src/driver/main.cpp over the same rooms) with the
// kernel chosen by name before main, from SLICESUM_BENCH_KERNEL, and the
// lane kernel from SLICESUM_BENCH_LANES: so that the whole program can be
// timed on each kernel this processor runs, as the shipped one, which
// always takes the best, cannot be. Built by the bench preset only; never
// installed.
#include <cstdio>
#include <cstdlib>

#include "digest/internal.h"

namespace {

const bool kernel_chosen = [] {
  const char* name = std::getenv("SLICESUM_BENCH_KERNEL");
  if (name == nullptr) return false;
  if (!DigestSelectKernel(name)) {
    std::fprintf(stderr, "slicesum_kernel: this processor runs no kernel named %s\n", name);
    std::exit(2);
  }
  return true;
}();

const bool lanes_chosen = [] {
  const char* name = std::getenv("SLICESUM_BENCH_LANES");
  if (name == nullptr) return false;
  if (!DigestSelectLaneKernel(name)) {
    std::fprintf(stderr, "slicesum_kernel: this processor runs no lane kernel named %s\n", name);
    std::exit(2);
  }
  return true;
}();

}  // namespace
