// The hashing pass: the input read front to back in chunks, each chunk's
// bytes fed to the three sums of the parts they belong to.
#include "driver/hash_part.h"

#include <cerrno>

#include "digest/md5_sha1.h"
#include "digest/md5_sha1_many.h"
#include "driver/page_cache.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/run.h"
#include "os/os.h"

namespace {

// The one chunk buffer: static, so the pass needs little stack, and
// page-aligned, since the kernel copies whole pages into it a little faster
// than at an arbitrary offset.
alignas(4096) uint8_t chunk[kChunkSize];

// The chunk held: bytes read and not yet hashed, which serve the next
// parts, so that many small parts cost a read per chunk, not per part.
struct Pass {
  uint32_t start = 0;  // the bytes [start, end) of chunk are held
  uint32_t end = 0;
  // A sized input is read no further than its size, so that the read past
  // its end stays the change guard's to make.
  uint64_t limit = UINT64_MAX;
  uint64_t position = 0;  // bytes read from the input so far
  bool ended = false;     // a read found the end: none is made again
  // The position when the oldest row still waiting in the table was
  // finished.
  uint64_t rows_waiting_since = 0;
};

// Finished rows gather while the reads need not wait, for larger writes,
// but for no more than this much reading and hashing since the oldest:
// rows of a cached input still come as its long parts finish, and a
// failed write (a full disk) ends the run within this much work.
constexpr uint64_t kRowsWaitForAtMost = 16 * uint64_t{kChunkSize};

Pass pass;

// Reads the next chunk: 65,536 bytes, or what is left of a sized input, in
// one read, which may bring less before the end (a pipe gives what it has).
// The finished rows go out first when the read may wait (a disk, a quiet
// pipe), never left waiting on it, or when the oldest has waited long
// enough; otherwise they gather for a larger write. Returns the bytes
// read, 0 at the end, or -1 after reporting a read error or a failed write
// of the table.
int64_t ReadNextChunk() {
  const uint64_t left = pass.limit - pass.position;
  if (left == 0 || pass.ended) return 0;
  const uint32_t count = left < kChunkSize ? static_cast<uint32_t>(left) : kChunkSize;
  if (RowsWaiting() && pass.position - pass.rows_waiting_since >= kRowsWaitForAtMost &&
      WriteOutTable() != 0) {
    return -1;
  }
  OsGuardDrain();
  PageCacheBeforeRead();
  int64_t n = OsReadIfReady(input_fd, chunk, count);
  if (n == kOsReadWouldWait) {
    if (WriteOutTable() != 0) return -1;
    n = OsReadOnce(input_fd, chunk, count);
  }
  if (n < 0) {
    ReportInputError(errno);
    return -1;
  }
  // A terminal, for one, would wait for more after its end.
  if (n == 0) pass.ended = true;
  pass.start = 0;
  pass.end = static_cast<uint32_t>(n);
  pass.position += static_cast<uint64_t>(n);
  PageCacheAfterRead(pass.end);
  return n;
}

// Feeds bytes to all three engines. The whole blocks' CRC-32 comes with
// MD5 and SHA-1 where the kernel has it in its loop; the engine takes every
// byte that loop does not.
void Feed(const uint8_t* bytes, uint32_t length, uint64_t* crc, Md5Context* md5,
          Sha1Context* sha1) {
  uint32_t crc32 = static_cast<uint32_t>(*crc);
  const uint32_t folded = Md5Sha1Crc32Update(md5, sha1, &crc32, bytes, length);
  *crc = crc32;
  crc_engine->Extend(bytes + folded, length - folded, crc);
  ProgressAdvance(length);
}

// Prints a part's row; returns as PrintRow does.
int PrintPartRow(uint64_t bytes, uint32_t crc, const uint8_t (&md5)[16],
                 const uint8_t (&sha1)[20]) {
  if (!RowsWaiting()) pass.rows_waiting_since = pass.position;
  return PrintRow(bytes, crc, md5, sha1);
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

  // From the chunk held, and a chunk read whenever it is used up; a read of
  // no bytes is the end of the input.
  bool read_failed = false;
  for (uint64_t left = size; left > 0;) {
    if (pass.start == pass.end) {
      const int64_t n = ReadNextChunk();
      if (n < 0) {
        read_failed = true;
        break;
      }
      if (n == 0) break;
    }
    const uint32_t held = pass.end - pass.start;
    const uint32_t take = left < held ? static_cast<uint32_t>(left) : held;
    Feed(chunk + pass.start, take, &crc, &md5, &sha1);
    pass.start += take;
    *bytes_read += take;
    left -= take;
  }

  // The finals run on every path, the failed one too: they wipe the
  // contexts and SHA-1's schedule, which hold message bytes until then.
  uint8_t md5_digest[16];
  uint8_t sha1_digest[20];
  Md5Final(md5_digest, &md5);
  Sha1Final(sha1_digest, &sha1);
  if (read_failed) return kPartFailed;

  // A part that asked for bytes and got none prints no row.
  if (*bytes_read > 0 || size == 0 || row_when_empty) {
    if (PrintPartRow(*bytes_read, static_cast<uint32_t>(crc), md5_digest, sha1_digest) != 0) {
      return kPartFailed;
    }
  }
  return *bytes_read < size ? kPartAtEnd : kPartComplete;
}

}  // namespace

int HashHeldParts(const uint64_t* sizes, int count) {
  if (pass.start == pass.end) {
    const int64_t n = ReadNextChunk();
    if (n <= 0) return static_cast<int>(n);
  }
  const uint32_t held = pass.end - pass.start;
  if (count > kMd5Sha1ManyMost) count = kMd5Sha1ManyMost;
  int n = 0;
  uint32_t taken = 0;
  uint32_t longest = 0;
  for (; n < count && sizes[n] <= held - taken; ++n) {
    const uint32_t size = static_cast<uint32_t>(sizes[n]);
    taken += size;
    if (size > longest) longest = size;
  }
  if (!Md5Sha1ManyPays(n, longest, taken)) return 0;

  Md5Sha1Message messages[kMd5Sha1ManyMost];
  uint32_t at = pass.start;
  for (int k = 0; k < n; ++k) {
    messages[k] = {chunk + at, static_cast<uint32_t>(sizes[k])};
    at += messages[k].length;
  }
  Md5Sha1Digests digests[kMd5Sha1ManyMost];
  Md5Sha1HashMany(messages, n, digests);
  ProgressPart(row_number + n - 1);
  ProgressAdvance(taken);
  pass.start += taken;
  for (int k = 0; k < n; ++k) {
    uint64_t crc = digests[k].crc32;
    const uint32_t folded = digests[k].crc32_length;
    crc_engine->Extend(messages[k].data + folded, messages[k].length - folded, &crc);
    if (PrintPartRow(messages[k].length, static_cast<uint32_t>(crc), digests[k].md5,
                     digests[k].sha1) != 0) {
      return -1;
    }
  }
  return n;
}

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

void PassStart(bool size_known, uint64_t input_size) {
  pass = Pass();
  if (size_known) pass.limit = input_size;
  PageCacheStart(PageCacheDropsBehind(size_known, input_size, OsPhysicalMemoryBytes()), input_size);
}

void PassFinish() { PageCacheFinish(); }
