// Reading a device that takes only whole, aligned sectors (Windows volumes
// and disks) as if it took any count: every read of the device is of a
// whole, aligned block into an aligned buffer, and what the caller asks for
// is served from there. System-independent, so that it is tested anywhere.
#ifndef SLICESUM_OS_SECTOR_READER_H
#define SLICESUM_OS_SECTOR_READER_H

#include <cstdint>

// The size of every read of the device, and the alignment of the buffer and
// of every offset read at: a multiple of every sector size in use (512 and
// 4096 bytes), so no sector size need be asked for.
constexpr uint32_t kSectorBlock = 65536;
constexpr uint32_t kSectorAlignment = 4096;

// One read of the device at its current position: count bytes, a multiple
// of its sector size, into an aligned buffer. Returns the bytes read (fewer
// only at the end), or -1 with errno set.
using SectorDeviceRead = int64_t (*)(int fd, void* buffer, uint32_t count);

struct SectorReader {
  uint8_t* block;  // kSectorBlock bytes, aligned to kSectorAlignment
  uint32_t start;  // the first byte of block not yet handed out
  uint32_t end;    // the bytes of block read from the device
};

// An empty reader over the given block buffer.
SectorReader SectorReaderOver(uint8_t* block);

// Hands out up to count bytes, reading the next block of the device when the
// last one is used up. Returns the bytes handed out (0 at the end of the
// device), or -1 with errno set when the device read failed.
int64_t SectorReadOnce(SectorReader* reader, SectorDeviceRead read, int fd, void* buffer,
                       uint32_t count);

#endif
