// MD5 in 64 KiB updates, as the driver feeds it. Built twice: against the
// engine as shipped and against its other form of G, to compare the two.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "digest/md5.h"

static void BM_Md5(benchmark::State& state) {
  const uint8_t* chunk = BenchChunk();
  Md5Context context;
  Md5Init(&context);
  for (auto _ : state) {
    Md5Update(&context, chunk, kBenchChunk);
    benchmark::ClobberMemory();
  }
  uint8_t digest[16];
  Md5Final(digest, &context);
  benchmark::DoNotOptimize(digest);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}
BENCHMARK(BM_Md5);
