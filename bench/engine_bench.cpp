// SHA-1 on each kernel, the CRC-32 on each library, MD5 and SHA-1 one after
// the other and fused on each kernel, and the whole per-chunk work of the
// hashing pass on each kernel; 64 KiB updates throughout; and a chunk of
// many parts hashed side by side on each lane kernel. Every kernel this
// processor runs is measured in the same run, named after it
// ("BM_Fused/bmi2"), beside MD5 alone (md5_bench.cpp).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "bench_support.h"
#include "crc/crcutil_interface.h"
#include "digest/internal.h"
#include "digest/md5.h"
#include "digest/md5_sha1.h"
#include "digest/md5_sha1_many.h"

#ifdef SLICESUM_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

void BM_Sha1(benchmark::State& state, const char* kernel) {
  DigestSelectKernel(kernel);
  BenchDigest<Sha1Context, Sha1Init, Sha1Update, Sha1Final, 20>(state);
}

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
void BM_Md5ThenSha1(benchmark::State& state, const char* kernel) {
  DigestSelectKernel(kernel);
  const uint8_t* chunk = BenchChunk();
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Sha1Init(&sha1);
  const CycleClock clock;
  for (auto _ : state) {
    Md5Update(&md5, chunk, kBenchChunk);
    Sha1Update(&sha1, chunk, kBenchChunk);
    benchmark::ClobberMemory();
  }
  clock.Report(state, state.iterations() * kBlocksPerChunk);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}

// One fused update of both per chunk; with crc, the CRC-32 too as the
// hashing pass takes it (in the kernel's loop where it has it, the rest
// through the engine): what the pass does per chunk, minus the read, so the
// program's ceiling on one core.
void FusedLoop(benchmark::State& state, const char* kernel, bool crc) {
  DigestSelectKernel(kernel);
  const uint8_t* chunk = BenchChunk();
  crcutil_interface::CRC* engine = CreateCrc();
  uint64_t crc_value = 0;
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Sha1Init(&sha1);
  const CycleClock clock;
  for (auto _ : state) {
    if (crc) {
      uint32_t crc32 = static_cast<uint32_t>(crc_value);
      const uint32_t folded = Md5Sha1Crc32Update(&md5, &sha1, &crc32, chunk, kBenchChunk);
      crc_value = crc32;
      engine->Extend(chunk + folded, kBenchChunk - folded, &crc_value);
    } else {
      Md5Sha1Update(&md5, &sha1, chunk, kBenchChunk);
    }
    benchmark::ClobberMemory();
  }
  clock.Report(state, state.iterations() * kBlocksPerChunk);
  engine->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBenchChunk);
}
void BM_Fused(benchmark::State& state, const char* kernel) { FusedLoop(state, kernel, false); }
void BM_Pass(benchmark::State& state, const char* kernel) { FusedLoop(state, kernel, true); }

// Many messages side by side: a chunk of parts of the given length, each
// hashed whole (padded and finished) by the lane kernel, kMd5Sha1ManyMost at
// a time. cycles/block is per block of one message (its padding's
// included), so it compares with a single stream's.
void BM_Lanes(benchmark::State& state, const char* lanes) {
  DigestSelectLaneKernel(lanes);
  const uint32_t length = static_cast<uint32_t>(state.range(0));
  const uint8_t* chunk = BenchChunk();
  const int parts = static_cast<int>(kBenchChunk / length);
  Md5Sha1Message messages[kMd5Sha1ManyMost];
  Md5Sha1Digests digests[kMd5Sha1ManyMost];
  const CycleClock clock;
  for (auto _ : state) {
    for (int first = 0; first < parts; first += kMd5Sha1ManyMost) {
      const int count = parts - first < kMd5Sha1ManyMost ? parts - first : kMd5Sha1ManyMost;
      for (int i = 0; i < count; ++i) {
        messages[i] = {chunk + static_cast<std::size_t>(first + i) * length, length};
      }
      Md5Sha1HashMany(messages, count, digests);
      benchmark::DoNotOptimize(digests);
    }
  }
  const int64_t blocks_per_part = length / 64 + (length % 64 < 56 ? 1 : 2);
  clock.Report(state, state.iterations() * parts * blocks_per_part);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * parts * length);
}

// One benchmark of each kind per kernel this processor runs, best first.
const bool kernels_registered = [] {
  struct Kind {
    const char* name;
    void (*run)(benchmark::State&, const char*);
  };
  const Kind kinds[] = {{"BM_Sha1", BM_Sha1},
                        {"BM_Md5ThenSha1", BM_Md5ThenSha1},
                        {"BM_Fused", BM_Fused},
                        {"BM_Pass", BM_Pass}};
  for (const Kind& kind : kinds) {
    for (int k = 0; k < DigestKernelCount(); ++k) {
      const DigestKernel& kernel = DigestKernelAt(k);
      if (!kernel.usable) continue;
      const std::string name = std::string(kind.name) + "/" + kernel.name;
      benchmark::RegisterBenchmark(name.c_str(), kind.run, kernel.name);
    }
  }
  for (int k = 0; k < DigestLaneKernelCount(); ++k) {
    const LaneKernel& lanes = DigestLaneKernelAt(k);
    if (!lanes.usable) continue;
    const std::string name = std::string("BM_Lanes/") + lanes.name;
    benchmark::RegisterBenchmark(name.c_str(), BM_Lanes, lanes.name)->Arg(4096)->Arg(512);
  }
  return true;
}();

}  // namespace
