// How the pass leaves the system's page cache.
#ifndef SLICESUM_DRIVER_PAGE_CACHE_H
#define SLICESUM_DRIVER_PAGE_CACHE_H

#include <cstdint>

// Whether the pass drops pages behind it: for an input with a size larger
// than a quarter of the memory, whose pages would push out what the user
// has cached (and would not stay cached themselves for a second run
// anyway). Smaller inputs stay cached for the next run. memory is 0 when
// unknown.
bool PageCacheDropsBehind(bool size_known, uint64_t input_size, uint64_t memory);
// Before the first read. With drop_behind, the pages that the pass itself
// brought into the cache are dropped behind the read position; those that
// were in the cache before the pass stay there (a virtual machine's image
// in use, a file read a moment ago), so the next reader finds them as they
// were.
void PageCacheStart(bool drop_behind, uint64_t input_size);
// Before each read.
void PageCacheBeforeRead();
// After a read of bytes, which moved the position on.
void PageCacheAfterRead(uint32_t bytes);
// After the last read: what is left to drop, what the system read ahead of
// the position included.
void PageCacheFinish();

// The rule for one stretch of the input: the runs of its 4 KiB units that
// were not cached when it was looked at, as (first unit, units) pairs into
// runs; returns their number. bits holds one bit a unit, as OsCachedUnits
// gives them.
int UncachedRuns(const uint8_t* bits, uint32_t units, uint32_t (*runs)[2]);

#endif
