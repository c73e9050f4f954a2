// The hashing pass: the input read in chunks, the three sums of each part
// over the bytes of the chunks it spans.
#ifndef SLICESUM_DRIVER_HASH_PART_H
#define SLICESUM_DRIVER_HASH_PART_H

#include <cstdint>

// The size of one read, and so the most of one update of each engine.
constexpr uint32_t kChunkSize = 65536;

// Hashes the next size bytes of input_fd and prints the part's row when one
// is due: when it got bytes, when it asked for none, or, with
// row_when_empty, always. Returns 0 to go on, 1 to stop (read error, end of
// file, or a table that can no longer be written; each reported).
[[nodiscard]] int HashPart(uint64_t size, bool row_when_empty = false);
// Given the sizes of the next count parts, hashes as many of the first ones
// as lie wholly in the chunk held (the next chunk read first when none is
// held), side by side in vector lanes where that costs less than one after
// another (md5_sha1_many.h), and prints their rows. Returns how many it
// hashed: 0 when the first does not lie wholly in the chunk, the input has
// ended, or the lanes would not pay, so that HashPart takes it; -1 after a
// read error or a failed write of the table, each reported.
[[nodiscard]] int HashHeldParts(const uint64_t* sizes, int count);
// Hashes what is left of input_fd up to its end and prints its row when it
// held at least one byte. Returns 0, or 1 after a read error or a failed
// write of the table.
[[nodiscard]] int HashRest();
// Before the first part: the pass begins at the input's start; a sized
// input (size_known) is read no further than input_size; and how the pass
// leaves the page cache (page_cache.h).
void PassStart(bool size_known, uint64_t input_size);
// After the last read.
void PassFinish();

#endif
