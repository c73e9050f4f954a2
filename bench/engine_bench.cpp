// SHA-1 on each compression, the CRC-32 on each library, and one chunk
// through all three engines as the driver does it; 64 KiB updates throughout.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench_support.h"
#include "crc/crcutil_interface.h"
#include "digest/md5.h"
#include "digest/internal.h"
#include "digest/md5_sha1.h"

#ifdef SLICESUM_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

void BM_Sha1(benchmark::State& state, Sha1Path path) {
  if (!Sha1SelectPath(path)) {
    state.SkipWithError("this compression is not available here");
    return;
  }
  BenchDigest<Sha1Context, Sha1Init, Sha1Update, Sha1Final, 20>(state);
}
BENCHMARK_CAPTURE(BM_Sha1, portable, Sha1Path::kPortable);
BENCHMARK_CAPTURE(BM_Sha1, hardware, Sha1Path::kHardware);

crcutil_interface::CRC* CreateCrc() {
  return crcutil_interface::CRC::Create(0xEDB88320, 0, 32, true, 0, 0, 0, false, nullptr);
}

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

// What the hashing pass does per chunk, minus the read: the program's
// ceiling on one core.
void BM_AllThree(benchmark::State& state) {
  const uint8_t* chunk = BenchChunk();
  crcutil_interface::CRC* engine = CreateCrc();
  Sha1SelectPath(Sha1Path::kHardware);
  uint64_t crc = 0;
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Sha1Init(&sha1);
  for (auto _ : state) {
    engine->Extend(chunk, kBenchChunk, &crc);
    Md5Update(&md5, chunk, kBenchChunk);
    Sha1Update(&sha1, chunk, kBenchChunk);
    benchmark::ClobberMemory();
  }
  engine->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}
BENCHMARK(BM_AllThree);

}  // namespace
