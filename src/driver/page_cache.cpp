// How the pass leaves the system's page cache: drop behind for large inputs,
// of the pages the pass itself brought in. Which pages those are is told by
// looking at the cache (OsCachedUnits) far enough ahead of the read position
// that neither the pass nor the kernel's read-ahead for it has been there
// yet; a page cached then was cached before the pass, and stays.
// (docs/performance.md has the measurements.)
#include "driver/page_cache.h"

#include <cstring>

#include "driver/run.h"
#include "os/os.h"

namespace {

// The input is looked at and dropped in steps this large: a call of each
// per 4 MiB, some 150 a second at full speed.
constexpr uint64_t kStep = 4u << 20;
constexpr uint32_t kUnitsPerStep = kStep / kOsCacheUnit;
// How far ahead of the position the cache is looked at: further than the
// kernel reads ahead of a sequential reader (its window grows to a few MiB
// at most, read_ahead_kb).
constexpr uint64_t kLookAhead = 64u << 20;
// The steps looked at and not yet dropped: those ahead and the one read now.
constexpr int kSteps = static_cast<int>(kLookAhead / kStep) + 3;

struct PageCache {
  bool drop_behind = false;
  uint64_t size = 0;
  uint64_t position = 0;  // bytes read from the input so far
  uint64_t dropped = 0;   // the steps before here are done
  uint64_t seen = 0;      // the steps before here were looked at
  // One bit a unit of each step looked at and not yet done, in a ring: set
  // when it was cached then.
  uint8_t cached[kSteps][kUnitsPerStep / 8];
};

PageCache page_cache;

uint8_t* StepBits(uint64_t offset) { return page_cache.cached[(offset / kStep) % kSteps]; }

// Looks at the steps up to the look-ahead past position.
void LookAhead(uint64_t position) {
  while (page_cache.seen < page_cache.size && page_cache.seen < position + kLookAhead + kStep) {
    const uint64_t left = page_cache.size - page_cache.seen;
    const uint32_t length = static_cast<uint32_t>(left < kStep ? left : kStep);
    uint8_t* bits = StepBits(page_cache.seen);
    // Where the system cannot tell, nothing counts as cached before: the
    // pass drops all it reads, as it would without the look.
    if (!OsCachedUnits(input_fd, page_cache.seen, length, bits)) {
      std::memset(bits, 0, kUnitsPerStep / 8);
    }
    page_cache.seen += kStep;
  }
}

// Drops what the pass brought in of the step at offset, up to end.
void DropStep(uint64_t offset, uint64_t end) {
  uint32_t runs[kUnitsPerStep / 2 + 1][2];
  const uint64_t length = end - offset < kStep ? end - offset : kStep;
  const uint32_t units = static_cast<uint32_t>((length + kOsCacheUnit - 1) / kOsCacheUnit);
  const int n = UncachedRuns(StepBits(offset), units, runs);
  for (int k = 0; k < n; ++k) {
    OsDropCachedPages(input_fd, offset + static_cast<uint64_t>(runs[k][0]) * kOsCacheUnit,
                      static_cast<uint64_t>(runs[k][1]) * kOsCacheUnit);
  }
}

}  // namespace

int UncachedRuns(const uint8_t* bits, uint32_t units, uint32_t (*runs)[2]) {
  int n = 0;
  for (uint32_t k = 0; k < units;) {
    if ((bits[k / 8] >> (k % 8) & 1) != 0) {
      ++k;
      continue;
    }
    const uint32_t first = k;
    while (k < units && (bits[k / 8] >> (k % 8) & 1) == 0) ++k;
    runs[n][0] = first;
    runs[n][1] = k - first;
    ++n;
  }
  return n;
}

bool PageCacheDropsBehind(bool size_known, uint64_t input_size, uint64_t memory) {
  return size_known && memory != 0 && input_size > memory / 4;
}

void PageCacheStart(bool drop_behind, uint64_t input_size) {
  page_cache.drop_behind = drop_behind;
  page_cache.size = input_size;
  page_cache.position = 0;
  page_cache.dropped = 0;
  page_cache.seen = 0;
}

void PageCacheBeforeRead() {
  if (page_cache.drop_behind) LookAhead(page_cache.position);
}

void PageCacheAfterRead(uint32_t bytes) {
  if (!page_cache.drop_behind) return;
  page_cache.position += bytes;
  while (page_cache.position - page_cache.dropped >= kStep) {
    DropStep(page_cache.dropped, page_cache.dropped + kStep);
    page_cache.dropped += kStep;
  }
}

void PageCacheFinish() {
  if (!page_cache.drop_behind) return;
  // What was read ahead of the position lies within the steps looked at.
  const uint64_t end = page_cache.seen < page_cache.size ? page_cache.seen : page_cache.size;
  for (; page_cache.dropped < end; page_cache.dropped += kStep) {
    DropStep(page_cache.dropped, end);
  }
  page_cache.drop_behind = false;
}
