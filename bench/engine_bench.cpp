// SHA-1 on each compression, the CRC-32 on each library, MD5 and SHA-1 one
// after the other and fused on each path, and the whole per-chunk work of the
// hashing pass on each path; 64 KiB updates throughout.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench_support.h"
#include "crc/crcutil_interface.h"
#include "digest/internal.h"
#include "digest/md5.h"
#include "digest/md5_sha1.h"

#ifdef SLICESUM_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

void BM_Sha1(benchmark::State& state, DigestPath path) {
  if (!DigestSelectPath(path)) {
    state.SkipWithError("this compression is not available here");
    return;
  }
  BenchDigest<Sha1Context, Sha1Init, Sha1Update, Sha1Final, 20>(state);
}
BENCHMARK_CAPTURE(BM_Sha1, portable, DigestPath::kPortable);
BENCHMARK_CAPTURE(BM_Sha1, hardware, DigestPath::kHardware);

crcutil_interface::CRC* CreateCrc() { return CreateCrc32Engine(); }

// Through the program's CRC layer, on the library this build chose.
void BM_Crc32Engine(benchmark::State& state) {
  crcutil_interface::CRC* engine = CreateCrc();
  BenchCrc32(state, [engine](uint32_t crc, const uint8_t* data, uint32_t count) {
    uint64_t value = crc;
    engine->Extend(data, count, &value);
    return static_cast<uint32_t>(value);
  });
  engine->Release();
}
BENCHMARK(BM_Crc32Engine);

void BM_Crc32Zlib(benchmark::State& state) {
  BenchCrc32(state, [](uint32_t crc, const uint8_t* data, uint32_t count) {
    return static_cast<uint32_t>(crc32_z(crc, data, count));
  });
}
BENCHMARK(BM_Crc32Zlib);

#ifdef SLICESUM_BENCH_LIBDEFLATE
void BM_Crc32Libdeflate(benchmark::State& state) {
  BenchCrc32(state, [](uint32_t crc, const uint8_t* data, uint32_t count) {
    return libdeflate_crc32(crc, data, count);
  });
}
BENCHMARK(BM_Crc32Libdeflate);
#endif

// MD5 then SHA-1, each its own update per chunk: the pass before the fused
// update, and what the fused kernel must beat.
void BM_Md5ThenSha1(benchmark::State& state, DigestPath path) {
  if (!DigestSelectPath(path)) {
    state.SkipWithError("this path is not available here");
    return;
  }
  const uint8_t* chunk = BenchChunk();
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Sha1Init(&sha1);
  for (auto _ : state) {
    Md5Update(&md5, chunk, kBenchChunk);
    Sha1Update(&sha1, chunk, kBenchChunk);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}
BENCHMARK_CAPTURE(BM_Md5ThenSha1, portable, DigestPath::kPortable);
BENCHMARK_CAPTURE(BM_Md5ThenSha1, hardware, DigestPath::kHardware);

// One fused update of both per chunk; with crc, the CRC-32 first: what the
// hashing pass does per chunk, minus the read, so the program's ceiling on
// one core.
void FusedLoop(benchmark::State& state, DigestPath path, bool crc) {
  if (!DigestSelectPath(path)) {
    state.SkipWithError("this path is not available here");
    return;
  }
  const uint8_t* chunk = BenchChunk();
  crcutil_interface::CRC* engine = CreateCrc();
  uint64_t crc_value = 0;
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Sha1Init(&sha1);
  for (auto _ : state) {
    if (crc) engine->Extend(chunk, kBenchChunk, &crc_value);
    Md5Sha1Update(&md5, &sha1, chunk, kBenchChunk);
    benchmark::ClobberMemory();
  }
  engine->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}
void BM_Fused(benchmark::State& state, DigestPath path) { FusedLoop(state, path, false); }
BENCHMARK_CAPTURE(BM_Fused, portable, DigestPath::kPortable);
BENCHMARK_CAPTURE(BM_Fused, hardware, DigestPath::kHardware);

void BM_Pass(benchmark::State& state, DigestPath path) { FusedLoop(state, path, true); }
BENCHMARK_CAPTURE(BM_Pass, portable, DigestPath::kPortable);
BENCHMARK_CAPTURE(BM_Pass, hardware, DigestPath::kHardware);

}  // namespace
