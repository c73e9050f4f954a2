// The sector-aligned reader over a device that, like a Windows volume or
// disk, fails every read that is not whole sectors at an aligned offset into
// an aligned buffer: any part sizes give the bytes of the device in order.
#include "os/sector_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSector = 512;

// The device: its bytes and the position of the next read; fd picks nothing.
struct Disk {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
  int reads = 0;
};

Disk disk;

int64_t ReadWholeSectors(int, void* buffer, uint32_t count) {
  ++disk.reads;
  if (count % kSector != 0 || disk.position % kSector != 0 ||
      reinterpret_cast<uintptr_t>(buffer) % kSector != 0) {
    errno = EINVAL;
    return -1;
  }
  const uint64_t left = disk.bytes.size() - disk.position;
  const uint32_t n = left < count ? static_cast<uint32_t>(left) : count;
  if (n > 0) std::memcpy(buffer, disk.bytes.data() + disk.position, n);
  disk.position += n;
  return n;
}

alignas(kSectorAlignment) uint8_t block[kSectorBlock];

// Reads the whole device through the reader in pieces of the given sizes
// (then 65,536 at a time), as the chunk loop asks for them.
std::vector<uint8_t> ReadInPieces(const std::vector<uint32_t>& pieces) {
  SectorReader reader = SectorReaderOver(block);
  std::vector<uint8_t> got;
  std::vector<uint8_t> piece;
  for (std::size_t i = 0;; ++i) {
    const uint32_t want = i < pieces.size() ? pieces[i] : kSectorBlock;
    piece.resize(want);
    uint32_t done = 0;
    while (done < want) {
      const int64_t n =
          SectorReadOnce(&reader, ReadWholeSectors, 0, piece.data() + done, want - done);
      EXPECT_GE(n, 0) << "a device read was refused";
      if (n <= 0) break;
      done += static_cast<uint32_t>(n);
    }
    got.insert(got.end(), piece.begin(), piece.begin() + done);
    if (done < want) return got;
  }
}

TEST(SectorReader, AnyPiecesGiveTheDeviceInOrder) {
  std::mt19937 random(20261222);
  for (const uint64_t sectors : {0u, 1u, 127u, 128u, 129u, 1000u}) {
    disk = Disk();
    disk.bytes.resize(sectors * kSector);
    for (uint8_t& byte : disk.bytes) byte = static_cast<uint8_t>(random());
    const std::vector<std::vector<uint32_t>> plans = {
        {},                       // whole chunks
        {1, 1, 1},                // tiny parts, unaligned from the first byte on
        {1000, 65536, 65535, 3},  // across the block edges
        {65536, 65536},           // exactly the blocks
        {static_cast<uint32_t>(random() % 200000), static_cast<uint32_t>(random() % 70000)},
    };
    for (const auto& plan : plans) {
      disk.position = 0;
      EXPECT_EQ(ReadInPieces(plan), disk.bytes) << sectors << " sectors";
    }
  }
}

TEST(SectorReader, ReadsTheDeviceInWholeBlocksOnly) {
  disk = Disk();
  disk.bytes.assign(3 * kSectorBlock + 7 * kSector, 0x5a);
  ReadInPieces({1, 2, 3, 100000});
  // Three whole blocks, the short last one, and the read that finds the end.
  EXPECT_EQ(disk.reads, 5);
}

TEST(SectorReader, AFailedDeviceReadIsAnError) {
  disk = Disk();
  disk.bytes.assign(kSectorBlock, 1);
  SectorReader reader = SectorReaderOver(block + 1);  // a misaligned block: refused
  uint8_t byte = 0;
  errno = 0;
  EXPECT_EQ(SectorReadOnce(&reader, ReadWholeSectors, 0, &byte, 1), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
