// Whole, aligned blocks from the device; any counts to the caller.
#include "os/sector_reader.h"

#include <cstring>

SectorReader SectorReaderOver(uint8_t* block) { return SectorReader{block, 0, 0}; }

int64_t SectorReadOnce(SectorReader* reader, SectorDeviceRead read, int fd, void* buffer,
                       uint32_t count) {
  if (reader->start == reader->end) {
    // Every block read so far was whole, so the device's position is
    // aligned; a short block is the device's last.
    const int64_t n = read(fd, reader->block, kSectorBlock);
    if (n < 0) return -1;
    reader->start = 0;
    reader->end = static_cast<uint32_t>(n);
    if (n == 0) return 0;
  }
  const uint32_t available = reader->end - reader->start;
  const uint32_t n = count < available ? count : available;
  std::memcpy(buffer, reader->block + reader->start, n);
  reader->start += n;
  return n;
}
