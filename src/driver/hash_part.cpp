// The hashing pass: one read, then the three sums, per chunk of a part.
#include "driver/hash_part.h"

#include <cerrno>

#include "digest/md5_sha1.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/run.h"
#include "os/os.h"

namespace {

// How the pass leaves the system's page cache: an input too large to keep
// has the pages behind the read position dropped as it goes. Reading ahead
// is the kernel's own, told of the sequential pass at the open
// (docs/performance.md has the measurements that chose this).
struct PageCache {
  bool drop_behind = false;
  uint64_t position = 0;  // bytes read from the input so far
  uint64_t dropped = 0;   // pages before here are dropped
};

PageCache page_cache;

// Pages are dropped in steps this large: a call per 4 MiB, some 150 a
// second at full speed.
constexpr uint64_t kDropStep = 4u << 20;
// At the end, what the kernel may have read ahead of the position goes too.
constexpr uint64_t kReadAheadReach = 64u << 20;

void AdvancePageCache(uint32_t bytes) {
  page_cache.position += bytes;
  if (page_cache.position - page_cache.dropped >= kDropStep) {
    OsDropCachedPages(input_fd, page_cache.dropped, page_cache.position - page_cache.dropped);
    page_cache.dropped = page_cache.position;
  }
}

// The one chunk buffer: static, so the pass needs little stack, and
// page-aligned, since the kernel copies whole pages into it a little faster
// than at an arbitrary offset.
alignas(4096) uint8_t chunk[kChunkSize];

// Reads up to count bytes and feeds them to all three engines. Returns the
// bytes read, or -1 after reporting a read error or a failed write of the
// table.
int64_t ReadAndFeed(uint32_t count, uint64_t* crc, Md5Context* md5, Sha1Context* sha1) {
  if (WriteOutTable() != 0) return -1;
  const int64_t n = OsReadChunk(input_fd, chunk, count);
  if (n < 0) {
    ReportInputError(errno);
    return -1;
  }
  const uint32_t length = static_cast<uint32_t>(n);
  if (page_cache.drop_behind) AdvancePageCache(length);
  // The whole blocks' CRC-32 comes with MD5 and SHA-1 where the kernel has
  // it in its loop; the engine takes every byte that loop does not.
  uint32_t crc32 = static_cast<uint32_t>(*crc);
  const uint32_t folded = Md5Sha1Crc32Update(md5, sha1, &crc32, chunk, length);
  *crc = crc32;
  crc_engine->Extend(chunk + folded, length - folded, crc);
  ProgressAdvance(length);
  return n;
}

// What a part came to.
enum PartEnd { kPartComplete, kPartAtEnd, kPartFailed };

// Hashes up to size bytes, stopping early at the end of the input, and
// prints the row when the part got bytes, when it asked for none, or when
// row_when_empty says so. Stores the bytes read; kPartFailed after a read
// error or a failed write of the table, both reported.
PartEnd HashBytes(uint64_t size, bool row_when_empty, uint64_t* bytes_read) {
  ProgressPart(row_number);
  uint64_t crc = 0;
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Sha1Init(&sha1);
  *bytes_read = 0;

  // Whole chunks, then the tail: every read asks for a whole chunk but the
  // last, and one that brings less is the end of the input.
  bool read_failed = false;
  for (uint64_t left = size; left > 0;) {
    const uint32_t count = left < kChunkSize ? static_cast<uint32_t>(left) : kChunkSize;
    const int64_t n = ReadAndFeed(count, &crc, &md5, &sha1);
    if (n < 0) {
      read_failed = true;
      break;
    }
    *bytes_read += static_cast<uint64_t>(n);
    if (n < count) break;
    left -= count;
  }

  // The finals run on every path, the failed one too: they wipe the
  // contexts and SHA-1's schedule, which hold message bytes until then.
  uint8_t md5_digest[16];
  uint8_t sha1_digest[20];
  char md5_text[2 * sizeof md5_digest + 1];
  char sha1_text[2 * sizeof sha1_digest + 1];
  Md5Final(md5_digest, &md5);
  Sha1Final(sha1_digest, &sha1);
  if (read_failed) return kPartFailed;
  HexEncode(md5_text, md5_digest, sizeof md5_digest);
  HexEncode(sha1_text, sha1_digest, sizeof sha1_digest);

  // A part that asked for bytes and got none prints no row.
  if (*bytes_read > 0 || size == 0 || row_when_empty) {
    if (PrintRow(*bytes_read, static_cast<uint32_t>(crc), md5_text, sha1_text) != 0) {
      return kPartFailed;
    }
  }
  return *bytes_read < size ? kPartAtEnd : kPartComplete;
}

}  // namespace

int HashPart(uint64_t size, bool row_when_empty) {
  uint64_t bytes_read = 0;
  switch (HashBytes(size, row_when_empty, &bytes_read)) {
    case kPartComplete:
      return 0;
    case kPartAtEnd:
      ReportAboutInput("End of file.");
      return 1;
    case kPartFailed:
      break;
  }
  return 1;
}

// No input holds 2^64 - 1 bytes, so this part always ends at the input's end;
// the row rule of HashBytes prints it only when it held a byte.
int HashRest() {
  uint64_t bytes_read = 0;
  return HashBytes(UINT64_MAX, false, &bytes_read) == kPartFailed ? 1 : 0;
}

void PageCacheStart(bool size_known, uint64_t input_size) {
  page_cache = PageCache();
  // The rule and its reason: hash_part.h.
  const uint64_t memory = OsPhysicalMemoryBytes();
  page_cache.drop_behind = size_known && memory != 0 && input_size > memory / 4;
}

void PageCacheFinish() {
  if (page_cache.drop_behind) {
    OsDropCachedPages(input_fd, page_cache.dropped,
                      page_cache.position - page_cache.dropped + kReadAheadReach);
  }
}
