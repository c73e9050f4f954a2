// The hashing pass: one read, then the three sums, per chunk of a part; and
// how it leaves the system's page cache.
#ifndef SLICESUM_DRIVER_HASH_PART_H
#define SLICESUM_DRIVER_HASH_PART_H

#include <cstdint>

// The size of one read, and so of one update of each engine.
constexpr uint32_t kChunkSize = 65536;

// Hashes the next size bytes of input_fd and prints the part's row when one
// is due: when it got bytes, when it asked for none, or, with
// row_when_empty, always. Returns 0 to go on, 1 to stop (read error, end of
// file, or a table that can no longer be written; each reported).
[[nodiscard]] int HashPart(uint64_t size, bool row_when_empty = false);
// Hashes what is left of input_fd up to its end and prints its row when it
// held at least one byte. Returns 0, or 1 after a read error or a failed
// write of the table.
[[nodiscard]] int HashRest();
// Before the first part: how the pass leaves the system's page cache. An
// input with a size larger than a quarter of the memory has the pages behind
// the read position dropped, so that hashing it does not push out what the
// user has cached (it would not stay cached itself for a second run
// anyway); smaller ones stay cached for the next run.
void PageCacheStart(bool size_known, uint64_t input_size);
// After the last read: drops what is left of such an input's pages, those
// read ahead of the position included.
void PageCacheFinish();

#endif
