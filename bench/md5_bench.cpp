// MD5 in 64 KiB updates, as the driver feeds it. Built twice: against the
// engine as shipped and against its other form of G, to compare the two.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "digest/md5.h"

static void BM_Md5(benchmark::State& state) {
  BenchDigest<Md5Context, Md5Init, Md5Update, Md5Final, 16>(state);
}
BENCHMARK(BM_Md5);
