// Shared by the benchmarks: one driver-sized chunk of fixed pseudo-random
// bytes, and the loops that feed it to an engine.
#ifndef SLICESUM_BENCH_BENCH_SUPPORT_H
#define SLICESUM_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

constexpr uint32_t kBenchChunk = 65536;
constexpr uint32_t kBlocksPerChunk = kBenchChunk / 64;

// The core's clock now, in cycles a second, from a chain of dependent adds:
// each add waits for the one before, and a register add takes one cycle on
// every core this runs on, so the chain counts cycles whatever the clock
// does (boost, power states, a virtual machine's steal). The adds are
// written out in assembly, a hundred a round: a loop in C would add its own
// branch to every add, and an add of an immediate may be taken apart at
// rename on newer cores. Elsewhere (no GNU assembler for the processor) 0:
// no cycles are reported.
inline double CoreCyclesPerSecond() {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__aarch64__))
  constexpr int kRounds = 40000;  // 4 million cycles: about a millisecond
  uint64_t x = 0;
  uint64_t one = 1;
  benchmark::DoNotOptimize(one);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
#if defined(__x86_64__)
    __asm__ volatile(".rept 100\n\tadd %1, %0\n\t.endr" : "+r"(x) : "r"(one));
#else
    __asm__ volatile(".rept 100\n\tadd %0, %0, %1\n\t.endr" : "+r"(x) : "r"(one));
#endif
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  benchmark::DoNotOptimize(x);
  return 100.0 * kRounds / took.count();
#else
  return 0;
#endif
}

// Measures a benchmark's loop by the clock and by the add chain run on the
// same core right after it (run the benchmark pinned, taskset -c N), and
// reports cycles per 64-byte block beside the throughput: comparable across
// machines whose clocks differ or wander, and against MD5's chain bound of
// 288 cycles a block.
class CycleClock {
 public:
  CycleClock() : start_(std::chrono::steady_clock::now()) {}
  void Report(benchmark::State& state, uint64_t blocks) const {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
    if (blocks == 0) return;
    // The best of a few probes: an interrupt only ever lengthens one.
    double hz = 0;
    for (int i = 0; i < 5; ++i) {
      const double probe = CoreCyclesPerSecond();
      if (probe > hz) hz = probe;
    }
    if (hz == 0) return;
    state.counters["cycles/block"] = took.count() * hz / static_cast<double>(blocks);
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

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
  const CycleClock clock;
  for (auto _ : state) {
    Update(&context, chunk, kBenchChunk);
    benchmark::ClobberMemory();
  }
  clock.Report(state, state.iterations() * kBlocksPerChunk);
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
