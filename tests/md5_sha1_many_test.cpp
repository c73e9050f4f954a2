// Many messages side by side against the single stream: the digests the
// active lane kernel gives each message equal those of Md5Init, Md5Update
// and Md5Final (and SHA-1's) over that message alone, over random sets of
// messages: empty ones, every length around the padding's edges (55, 56,
// 63 and 64 bytes on), up to a whole chunk, at odd addresses, of equal and
// of unequal lengths, up to kMd5Sha1ManyMost at once; and the CRC-32 the
// kernel gives of each message's first bytes is that of those bytes, all
// its whole blocks on the kernels that fold it. The program's --lane-kernel
// decides which lane kernel runs.
#include "digest/md5_sha1_many.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "digest/internal.h"

namespace {

Md5Sha1Digests OneAtATime(const uint8_t* data, uint32_t length) {
  Md5Sha1Digests d;
  Md5Context md5;
  Sha1Context sha1;
  Md5Init(&md5);
  Md5Update(&md5, data, length);
  Md5Final(d.md5, &md5);
  Sha1Init(&sha1);
  Sha1Update(&sha1, data, length);
  Sha1Final(d.sha1, &sha1);
  return d;
}

// zlib's CRC-32 continued from crc, a bit at a time.
uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* data, uint32_t length) {
  crc = ~crc;
  for (uint32_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
  }
  return ~crc;
}

// A message length: one of the padding's edges in some block, a small one,
// or any up to a chunk.
uint32_t RandomLength(std::mt19937* random) {
  static const uint32_t kEdges[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128};
  switch ((*random)() % 4) {
    case 0:
      return kEdges[(*random)() % (sizeof kEdges / sizeof kEdges[0])] + 64 * ((*random)() % 70);
    case 1:
      return (*random)() % 600;
    case 2:
      return 65536 - (*random)() % 3;
    default:
      return (*random)() % 65537;
  }
}

TEST(Md5Sha1Many, EachLaneGivesItsMessagesDigests) {
  std::mt19937 random(20270103);
  std::vector<uint8_t> bytes(3 * 65536);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  const std::vector<uint8_t> before = bytes;
  const bool folded_by_kernel = DigestActiveLaneKernel().folds_crc32;
  for (int round = 0; round < 150; ++round) {
    const int count = 1 + static_cast<int>(random() % kMd5Sha1ManyMost);
    // Half the sets of one length, as a plan of equal parts makes them.
    const bool equal = random() % 2 == 0;
    const uint32_t common = RandomLength(&random);
    Md5Sha1Message messages[kMd5Sha1ManyMost];
    for (int i = 0; i < count; ++i) {
      const uint32_t length = equal ? common : RandomLength(&random);
      const std::size_t at = random() % (bytes.size() - length + 1);
      messages[i] = {bytes.data() + at, length};
    }
    Md5Sha1Digests digests[kMd5Sha1ManyMost + 1];
    std::memset(digests, 0xa5, sizeof digests);
    Md5Sha1HashMany(messages, count, digests);
    for (int i = 0; i < count; ++i) {
      const Md5Sha1Digests want = OneAtATime(messages[i].data, messages[i].length);
      ASSERT_EQ(std::memcmp(digests[i].md5, want.md5, 16), 0)
          << "MD5, round " << round << ", message " << i << " of " << count << ", length "
          << messages[i].length;
      ASSERT_EQ(std::memcmp(digests[i].sha1, want.sha1, 20), 0)
          << "SHA-1, round " << round << ", message " << i << " of " << count << ", length "
          << messages[i].length;
      const uint32_t folded = digests[i].crc32_length;
      ASSERT_LE(folded, messages[i].length);
      if (folded_by_kernel) {
        ASSERT_EQ(folded, messages[i].length / 64 * 64);
      }
      ASSERT_EQ(digests[i].crc32, BitwiseCrc32(0, messages[i].data, folded))
          << "CRC-32, round " << round << ", message " << i << " of " << count << ", length "
          << messages[i].length;
    }
    // Nothing written past the last message's digests.
    const auto* after = reinterpret_cast<const uint8_t*>(digests + count);
    for (std::size_t k = 0; k < sizeof digests - count * sizeof digests[0]; ++k) {
      ASSERT_EQ(after[k], 0xa5) << "round " << round;
    }
  }
  EXPECT_EQ(bytes, before) << "the messages' bytes were written";
}

TEST(Md5Sha1Many, LanesPayOnlyWhereTheyCostLess) {
  if (DigestActiveLaneKernel().block_cost == 0) {
    EXPECT_FALSE(Md5Sha1ManyPays(16, 4096, 16 * 4096));
    return;
  }
  // A chunk of equal parts, and of parts of 512 bytes.
  EXPECT_TRUE(Md5Sha1ManyPays(16, 4096, 16 * 4096));
  EXPECT_TRUE(Md5Sha1ManyPays(16, 512, 16 * 512));
  // One message, or one long one beside a short one: the lanes would run
  // as long as the longest for little.
  EXPECT_FALSE(Md5Sha1ManyPays(1, 4096, 4096));
  EXPECT_FALSE(Md5Sha1ManyPays(2, 60000, 60001));
}

}  // namespace
