// One driver-sized chunk of fixed pseudo-random bytes for the benchmarks.
#ifndef SLICESUM_BENCH_BENCH_DATA_H
#define SLICESUM_BENCH_BENCH_DATA_H

#include <cstdint>
#include <random>
#include <vector>

constexpr uint32_t kBenchChunk = 65536;

inline const uint8_t* BenchChunk() {
  static const std::vector<uint8_t> chunk = [] {
    std::vector<uint8_t> bytes(kBenchChunk);
    std::mt19937 random(1);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }();
  return chunk.data();
}

#endif
