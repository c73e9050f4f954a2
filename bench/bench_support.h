// Shared by the benchmarks: one driver-sized chunk of fixed pseudo-random
// bytes, and the loops that feed it to an engine.
#ifndef SLICESUM_BENCH_BENCH_SUPPORT_H
#define SLICESUM_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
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

// One digest update of a whole chunk per iteration, as the driver makes them.
template <class Context, void (*Init)(Context*), void (*Update)(Context*, const void*, uint32_t),
          void (*Final)(uint8_t*, Context*), std::size_t kDigestSize>
void BenchDigest(benchmark::State& state) {
  const uint8_t* chunk = BenchChunk();
  Context context;
  Init(&context);
  for (auto _ : state) {
    Update(&context, chunk, kBenchChunk);
    benchmark::ClobberMemory();
  }
  uint8_t digest[kDigestSize];
  Final(digest, &context);
  benchmark::DoNotOptimize(digest);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}

// One CRC-32 of a whole chunk per iteration, chained; crc32 is
// (crc, data, count) -> crc.
template <class Crc32Fn>
void BenchCrc32(benchmark::State& state, Crc32Fn crc32) {
  const uint8_t* chunk = BenchChunk();
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = crc32(crc, chunk, kBenchChunk);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}

#endif
